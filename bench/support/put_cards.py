#!/usr/bin/env python3
"""The floor of an upload to a CardDAV address book: every card of a folder
sent by PUT (If-None-Match: *), one after another over one kept-alive
connection, with nothing else around them: no listing, no state, no checks.

    put_cards.py COLLECTION_URL USER PASSWORD_FILE FOLDER

Exit 0 when every card was stored (201 or 204), 1 otherwise."""

import base64
import http.client
import os
import sys
import urllib.parse


def main():
    url, user, password_file, folder = sys.argv[1:5]
    with open(password_file, encoding="utf-8") as f:
        password = f.readline().rstrip("\r\n")
    parts = urllib.parse.urlsplit(url)
    auth = "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()
    connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=60)
    names = sorted(n for n in os.listdir(folder) if n.endswith(".vcf"))
    for name in names:
        with open(os.path.join(folder, name), "rb") as f:
            body = f.read()
        connection.request("PUT", parts.path + urllib.parse.quote(name), body=body,
                           headers={"Authorization": auth, "Content-Type": "text/vcard; charset=utf-8",
                                    "If-None-Match": "*"})
        response = connection.getresponse()
        response.read()
        if response.status not in (201, 204):
            print(f"{name}: {response.status}", file=sys.stderr)
            return 1
    connection.close()
    print(f"{len(names)} stored")
    return 0


if __name__ == "__main__":
    sys.exit(main())
