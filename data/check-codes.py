#!/usr/bin/python3
"""Checks every row of a codes.txt against two sources that do not come from
the package the table is made from:

- the Internet suffix against the country-code top-level domains of the
  IANA root zone, as the Debian package libnet-domain-tld-perl
  (Net::Domain::TLD) lists them;
- the calling code against Google's libphonenumber metadata, as the Debian
  package python3-phonenumbers gives it.

    /usr/bin/python3 data/check-codes.py PATH/codes.txt

Prints one line per faulty row and exits 1 when there is one, 0 otherwise.

The country of a row is the one its suffix names (".uk" names GB); a row
without a suffix names its country in NO_SUFFIX below. Under numbering plans
shared by several countries (+1, +599, +47) the table may write the country
code followed by the digits that pick the country ("1268" for Antigua and
Barbuda); those digits must then be ones that libphonenumber gives the
country.
"""

import csv
import re
import subprocess
import sys

import phonenumbers
from phonenumbers import PhoneMetadata

# Countries without a country-code domain of their own: the ISO code that
# stands for them.
NO_SUFFIX = {
    # XK is a user-assigned code; .xk is not in the root zone.
    "Kosovo": "XK",
}

# Territories without a numbering plan of their own in libphonenumber, and
# the country whose calling code serves them.
BORROWED_CODE = {
    "AQ": "NF",  # Antarctica: the Australian bases, under +672 (Norfolk Island)
    "BV": "NO",  # Bouvet Island: uninhabited, Norwegian
    "GS": "FK",  # South Georgia and the South Sandwich Islands: the Falklands' +500
    "HM": "AU",  # Heard Island and McDonald Islands: uninhabited, Australian
    "PN": "NZ",  # Pitcairn Islands: New Zealand's +64
    "TF": "RE",  # French Southern Territories: Réunion's +262
    "UM": "US",  # U.S. Minor Outlying Islands
}


def country_code_top_level_domains():
    script = 'use Net::Domain::TLD qw(tlds); print join("\\n", sort keys %{tlds("cc")}), "\\n";'
    try:
        out = subprocess.run(["perl", "-e", script], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        sys.exit(f"check-codes: cannot list the root zone's country-code domains "
                 f"(Debian package libnet-domain-tld-perl): {e}")
    return set(out.split())


def code_fits(code, region):
    """True when `code` is the region's calling code, or that code followed by
    the leading digits of the region's national numbers."""
    own = phonenumbers.country_code_for_region(region)
    if own == 0:
        return False
    text, own_text = str(code), str(own)
    if text == own_text:
        return True
    if not text.startswith(own_text):
        return False
    md = PhoneMetadata.metadata_for_region(region)
    rest = text[len(own_text):]
    return bool(md and md.leading_digits and re.match(f"(?:{md.leading_digits})", rest))


def check(path):
    domains = country_code_top_level_domains()
    faults = []
    with open(path, encoding="cp1252", newline="") as f:
        rows = list(csv.reader(f, skipinitialspace=True))
    if len(rows) < 200:
        faults.append(f"{path}: only {len(rows)} rows")
    for n, row in enumerate(rows, 1):
        where = f"{path}:{n}"
        if len(row) != 3:
            faults.append(f"{where}: {len(row)} fields, not 3: {row}")
            continue
        name, code_text, suffix = row
        try:
            code = int(code_text)
        except ValueError:
            faults.append(f"{where}: {name}: calling code {code_text!r} is not a number")
            continue
        if suffix == "":
            region = NO_SUFFIX.get(name)
            if region is None:
                faults.append(f"{where}: {name}: no Internet suffix")
                continue
        else:
            if suffix.lower() not in domains:
                faults.append(f"{where}: {name}: .{suffix} is not a country-code domain of the root zone")
            elif name in NO_SUFFIX:
                faults.append(f"{where}: {name}: has .{suffix}, but is listed as having none")
            region = "GB" if suffix.lower() == "uk" else suffix.upper()
        if phonenumbers.country_code_for_region(region) == 0 and region in BORROWED_CODE:
            lender = BORROWED_CODE[region]
            if code != phonenumbers.country_code_for_region(lender):
                faults.append(f"{where}: {name}: calling code {code}, but it is served by "
                              f"{lender}'s +{phonenumbers.country_code_for_region(lender)}")
        elif not code_fits(code, region):
            md = PhoneMetadata.metadata_for_region(region)
            faults.append(f"{where}: {name}: calling code {code}, but {region} is "
                          f"+{phonenumbers.country_code_for_region(region)}"
                          + (f" with leading digits {md.leading_digits}" if md and md.leading_digits else ""))
    return faults


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check-codes.py PATH/codes.txt")
    faults = check(sys.argv[1])
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print(f"{sys.argv[1]}: every calling code and Internet suffix checked")


if __name__ == "__main__":
    main()
