#!/usr/bin/env node
// Writes codes.txt (countries: name, calling code, Internet suffix) and
// zipcodes.txt (US zip codes with "City, ST") from two public npm packages,
// then reads both files back and refuses them unless every line is what the
// program's comma-separated reader expects. LICENSES.txt gets the two
// packages' licences, taken from the packages themselves.
//
//   node data/make-tables.js            rewrite codes.txt, zipcodes.txt and
//                                       LICENSES.txt beside this script
//   node data/make-tables.js --check    regenerate in a temporary folder and
//                                       compare with the committed files
//
// Needs Node.js and npm, and for the check of codes.txt against second
// sources the Debian packages python3-phonenumbers and libnet-domain-tld-perl
// (data/check-codes.py). The packages are installed into a temporary folder
// that is removed afterwards; nothing is left in the checkout.
//
// Both files are Windows-1252 with CR LF line ends, because that is what the
// program reads: one byte per character, and a line end ends a field just
// like a comma does.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

// Exact versions, and the integrity the registry gave for each, so that the
// committed files can be reproduced byte for byte. Change a version only
// together with its integrity and the regenerated files.
const PACKAGES = {
  'countries-list': {
    version: '3.4.1',
    integrity: 'sha512-sKLGAZD5EAdzQwQ19vOp/9u33MTjmZ0CkdXPYtp/An6cyIlJ/E8TwGf2FcPe1AnzHO+h7nbTfoHyXIi58Hpa+Q==',
  },
  zipcodes: {
    version: '8.0.0',
    integrity: 'sha512-V8NolFaJhsPamGeCv5lJdk60Q7JBiXI6e+8JDksPC1NJWZ0t7g1OFfqVLZb2Nc2F5jmf9JTdYdWJBnIhGBvtbA==',
  },
};

const CRLF = '\r\n';
// Fewer lines than this means the package changed shape under us.
const MIN_COUNTRIES = 240;
const MIN_ZIPCODES = 40000;

function fail(message) {
  process.stderr.write(`make-tables: ${message}\n`);
  process.exit(1);
}

// ---------------------------------------------------------------------------
// Windows-1252

// Code points of bytes 0x80..0x9F; the five unassigned bytes carry the C1
// control of the same number, as Qt's (ICU's) codec maps them.
const CP1252_HIGH = [
  0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
  0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
  0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
  0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
];
const CP1252_DECODE = [];
const CP1252_ENCODE = new Map();
for (let b = 0; b < 256; ++b) {
  const cp = b >= 0x80 && b <= 0x9f ? CP1252_HIGH[b - 0x80] : b;
  CP1252_DECODE.push(cp);
  CP1252_ENCODE.set(cp, b);
}

function encodable(ch) {
  return CP1252_ENCODE.has(ch.codePointAt(0));
}

function encodeCp1252(text) {
  const bytes = [];
  for (const ch of text) {
    const b = CP1252_ENCODE.get(ch.codePointAt(0));
    if (b === undefined) fail(`cannot encode U+${ch.codePointAt(0).toString(16).toUpperCase()} in ${JSON.stringify(text)}`);
    bytes.push(b);
  }
  return Buffer.from(bytes);
}

function decodeCp1252(buffer) {
  let text = '';
  for (const b of buffer) text += String.fromCodePoint(CP1252_DECODE[b]);
  return text;
}

// Letters that Windows-1252 cannot hold and that do not fall apart into a
// base letter and accents. Everything else outside Windows-1252 is first
// decomposed (NFD) and its combining accents dropped ("Ş" -> "S"). A
// character that Windows-1252 does hold is kept as it is ("ü", "ç", "é"),
// and a character that neither rule reaches stops the script: a name is never
// written with a "?" in place of a letter.
const TRANSLITERATION = {
  'Đ': 'D', 'đ': 'd', 'Ħ': 'H', 'ħ': 'h', 'ı': 'i', 'Ł': 'L', 'ł': 'l',
  'Ŀ': 'L', 'ŀ': 'l', 'Ŧ': 'T', 'ŧ': 't', 'ĸ': 'k', 'ŉ': "'n", 'Ŋ': 'N',
  'ŋ': 'n', 'Ə': 'A', 'ə': 'a', 'Ɛ': 'E', 'ɛ': 'e', 'ʻ': "'", 'ʼ': "'",
  'ʿ': "'", 'ʾ': "'", '′': "'", '″': '"',
};

function toCp1252Text(text) {
  let out = '';
  for (const ch of text) {
    if (encodable(ch)) {
      out += ch;
    } else if (Object.prototype.hasOwnProperty.call(TRANSLITERATION, ch)) {
      out += TRANSLITERATION[ch];
    } else {
      const bare = ch.normalize('NFD').replace(/[\u0300-\u036f]/g, '');
      if (bare === '' || ![...bare].every(encodable)) {
        fail(`no transliteration for U+${ch.codePointAt(0).toString(16).toUpperCase()} in ${JSON.stringify(text)}`);
      }
      out += bare;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// The packages

function run(command, args, cwd) {
  const result = childProcess.spawnSync(command, args, { cwd, stdio: ['ignore', 'pipe', 'pipe'], encoding: 'utf8' });
  if (result.error) fail(`${command}: ${result.error.message}`);
  if (result.status !== 0) fail(`${command} ${args.join(' ')} failed:\n${result.stdout}${result.stderr}`);
}

function installPackages(folder) {
  const dependencies = {};
  for (const [name, pin] of Object.entries(PACKAGES)) dependencies[name] = pin.version;
  fs.writeFileSync(path.join(folder, 'package.json'),
    JSON.stringify({ name: 'oskelo-tables', private: true, dependencies }, null, 2));
  run('npm', ['install', '--ignore-scripts', '--no-audit', '--no-fund', '--omit=dev'], folder);

  const lock = JSON.parse(fs.readFileSync(path.join(folder, 'package-lock.json'), 'utf8'));
  for (const [name, pin] of Object.entries(PACKAGES)) {
    const entry = lock.packages && lock.packages[`node_modules/${name}`];
    if (!entry) fail(`${name} is missing after npm install`);
    if (entry.version !== pin.version) fail(`${name}: got ${entry.version}, want ${pin.version}`);
    if (entry.integrity !== pin.integrity) fail(`${name} ${pin.version}: integrity ${entry.integrity} is not the pinned one`);
  }
  return path.join(folder, 'node_modules');
}

// ---------------------------------------------------------------------------
// codes.txt

// The first calling code a country lists; the others (the Dominican
// Republic's 1829 and 1849, Puerto Rico's 1939) are left out because a line
// holds one number. Kosovo is the one exception: the package lists the codes
// it borrowed before it had its own (377, 381, 386) ahead of 383, its own
// code since 2017, and a user dialling Kosovo today needs 383.
const OWN_CODE = { XK: 383 };
//
// countries-list writes the codes under the North American plan as one
// number, the country code followed by the area code ("1268" for Antigua and
// Barbuda, which is what is dialled after the international access code), and
// the pinned version has nothing but plain numbers. Should a code come as
// text with sub-parts ("1-268"), its digits are read as that same one number
// when it fits the program's signed 16-bit field, and otherwise only its
// leading part ("1") is kept. Anything that still does not fit stops the
// script.
function callingCode(iso, phones) {
  if (!Array.isArray(phones) || phones.length === 0) fail(`${iso}: no calling code`);
  if (OWN_CODE[iso] !== undefined) {
    if (!phones.includes(OWN_CODE[iso])) fail(`${iso}: the package no longer lists ${OWN_CODE[iso]}`);
    return OWN_CODE[iso];
  }
  const first = phones[0];
  let code;
  if (typeof first === 'number') {
    code = first;
  } else {
    const parts = String(first).split(/[^0-9]+/).filter((p) => p !== '');
    if (parts.length === 0) fail(`${iso}: calling code ${JSON.stringify(first)} holds no digits`);
    const whole = Number(parts.join(''));
    code = whole <= 32767 ? whole : Number(parts[0]);
  }
  if (!Number.isInteger(code) || code < -32768 || code > 32767) fail(`${iso}: calling code ${first} does not fit 16 bits`);
  return code;
}

// Rows where the package is wrong, corrected by hand (data/README.md lists
// them). Each names the value the package gives, so that a version that
// changes the row stops the script and the correction is looked at again.
const CORRECTIONS = {
  // 379 was reserved for Vatican City and never brought into use; the
  // Vatican's numbers are Italian ones, +39 06 698.
  VA: { phone: { package: 379, corrected: 39 } },
  // XK is a user-assigned ISO code and Kosovo has no country-code domain:
  // .xk is not in the root zone. The row stays, with its calling code, and
  // no suffix.
  XK: { suffix: { package: 'xk', corrected: '' } },
  // TA is only reserved in ISO 3166; Tristan da Cunha is part of Saint
  // Helena, Ascension and Tristan da Cunha, whose domain is .sh (.ta is not
  // in the root zone).
  TA: { suffix: { package: 'ta', corrected: 'sh' } },
};

function corrected(iso, what, fromPackage, report, name) {
  const fix = CORRECTIONS[iso] && CORRECTIONS[iso][what];
  if (!fix) return fromPackage;
  if (fromPackage !== fix.package) {
    fail(`${iso}: the package now gives ${what} ${JSON.stringify(fromPackage)}, not the ${JSON.stringify(fix.package)} `
      + 'that is corrected by hand; look at the correction again');
  }
  report.corrected.push(`${name}: ${what} ${JSON.stringify(fix.package)} -> ${JSON.stringify(fix.corrected)}`);
  return fix.corrected;
}

function internetSuffix(iso) {
  if (!/^[A-Z]{2}$/.test(iso)) fail(`unexpected country code ${JSON.stringify(iso)}`);
  // The United Kingdom's domain is .uk, not the .gb of its ISO code.
  return iso === 'GB' ? 'uk' : iso.toLowerCase();
}

// Accents and letter case do not decide the order, so "Åland" would sort
// among the A's; the name itself, then the ISO code, break ties so that the
// order never depends on the machine's locale.
function sortKey(name) {
  return toCp1252Text(name).normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
}

function compareStrings(a, b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// Text fields always stand in double quotes, so that a name with a comma
// ("Korea, Republic of") stays one field. The reader has no escape for a
// quote inside a quoted field, so such a name is refused.
function quoted(text, what) {
  if (text.includes('"')) fail(`${what} ${JSON.stringify(text)} holds a double quote`);
  if (/[\r\n]/.test(text)) fail(`${what} ${JSON.stringify(text)} holds a line break`);
  if (text !== text.trim() || text === '') fail(`${what} ${JSON.stringify(text)} is empty or has spaces at its ends`);
  return `"${text}"`;
}

function buildCodes(modules, report) {
  const { countries } = require(path.join(modules, 'countries-list'));
  const rows = [];
  for (const [iso, country] of Object.entries(countries)) {
    const name = toCp1252Text(country.name);
    if (name !== country.name) report.transliterated.push(`${country.name} -> ${name}`);
    const code = corrected(iso, 'phone', callingCode(iso, country.phone), report, name);
    if (country.phone.length > 1) report.firstCode.push(`${name}: ${country.phone.join(', ')} -> ${code}`);
    rows.push({ iso, name, code, suffix: corrected(iso, 'suffix', internetSuffix(iso), report, name) });
  }
  rows.sort((a, b) => compareStrings(sortKey(a.name), sortKey(b.name))
    || compareStrings(a.name, b.name) || compareStrings(a.iso, b.iso));
  for (const iso of Object.keys(CORRECTIONS)) {
    if (!rows.some((r) => r.iso === iso)) fail(`${iso}: corrected by hand, but the package no longer lists it`);
  }
  // A country without a domain has an empty suffix field.
  const lines = rows.map((r) => `${quoted(r.name, 'country name')},${r.code},`
    + (r.suffix === '' ? '""' : quoted(r.suffix, 'suffix')));
  return { lines, rows };
}

// ---------------------------------------------------------------------------
// zipcodes.txt

// The package's own digits, as JavaScript prints them; the program reads
// these two fields and does nothing with them.
function coordinate(value, zip) {
  if (typeof value !== 'number' || !Number.isFinite(value)) fail(`${zip}: coordinate ${value} is not a number`);
  const text = String(value);
  if (!/^-?[0-9]+(\.[0-9]+)?$/.test(text)) fail(`${zip}: coordinate ${text} is not plain decimal`);
  return text;
}

function buildZipcodes(modules) {
  // lib/codes is the US table alone; the package's index adds Canada's
  // postal districts, which are not zip codes.
  const { codes } = require(path.join(modules, 'zipcodes', 'lib', 'codes'));
  const rows = Object.values(codes).filter((c) => c.country === 'US');
  rows.sort((a, b) => compareStrings(a.zip, b.zip));
  const lines = rows.map((c) => {
    if (!/^[0-9]{5}$/.test(c.zip)) fail(`unexpected zip code ${JSON.stringify(c.zip)}`);
    if (!/^[A-Z]{2}$/.test(c.state)) fail(`${c.zip}: unexpected state ${JSON.stringify(c.state)}`);
    const city = toCp1252Text(c.city);
    if (city.includes(',')) fail(`${c.zip}: city ${JSON.stringify(city)} holds a comma, which would cut the state`);
    return [quoted(c.zip, 'zip code'), coordinate(c.latitude, c.zip), coordinate(c.longitude, c.zip),
      quoted(`${city}, ${c.state}`, 'place')].join(',');
  });
  return { lines, rows };
}

// ---------------------------------------------------------------------------
// Checks of what was written, read back from disk

// Splits one line the way the program's reader does: spaces before a field
// are skipped, a quoted field runs to its closing quote, an unquoted one to
// the next comma. Returns null for a line the reader would misread.
function parseLine(line) {
  const fields = [];
  let i = 0;
  for (;;) {
    while (line[i] === ' ') ++i;
    let field;
    if (line[i] === '"') {
      const close = line.indexOf('"', i + 1);
      if (close < 0) return null;
      field = line.slice(i + 1, close);
      i = close + 1;
      if (i < line.length && line[i] !== ',') return null;
    } else {
      const comma = line.indexOf(',', i);
      const end = comma < 0 ? line.length : comma;
      field = line.slice(i, end);
      i = end;
    }
    fields.push(field);
    if (i >= line.length) return fields;
    ++i; // the comma
  }
}

function checkFile(file, expectedLines, fieldCount, minLines, checkFields) {
  const bytes = fs.readFileSync(file);
  const name = path.basename(file);
  const text = decodeCp1252(bytes);
  if (!encodeCp1252(text).equals(bytes)) fail(`${name}: bytes do not survive a Windows-1252 round trip`);
  if (!text.endsWith(CRLF)) fail(`${name}: does not end with CR LF`);
  if (/\r(?!\n)|(?<!\r)\n/.test(text)) fail(`${name}: a line break that is not CR LF`);
  const lines = text.slice(0, -CRLF.length).split(CRLF);
  if (lines.length !== expectedLines.length) fail(`${name}: ${lines.length} lines written, ${expectedLines.length} meant`);
  if (lines.length < minLines) fail(`${name}: only ${lines.length} lines, expected at least ${minLines}`);
  lines.forEach((line, n) => {
    if (line !== expectedLines[n]) fail(`${name}:${n + 1}: reads back as ${JSON.stringify(line)}`);
    if (/[\x00-\x1f\x7f-\x9f]/.test(line)) fail(`${name}:${n + 1}: holds a control character`);
    if (line.includes('?')) fail(`${name}:${n + 1}: holds a "?", the sign of a lost character`);
    const fields = parseLine(line);
    if (!fields || fields.length !== fieldCount) fail(`${name}:${n + 1}: not ${fieldCount} fields: ${JSON.stringify(line)}`);
    checkFields(fields, `${name}:${n + 1}`);
  });
  return { lines: lines.length, bytes: bytes.length };
}

function checkCodes(file, lines) {
  const seen = new Set();
  let unitedStates = false;
  const result = checkFile(file, lines, 3, MIN_COUNTRIES, (f, where) => {
    const [name, code, suffix] = f;
    if (seen.has(name)) fail(`${where}: ${name} listed twice; "Info" would only ever find the first`);
    seen.add(name);
    if (!/^-?[0-9]+$/.test(code) || Number(code) < -32768 || Number(code) > 32767) fail(`${where}: calling code ${code} is not a 16-bit integer`);
    if (!/^[a-z]{2}$/.test(suffix) && suffix !== '') fail(`${where}: suffix ${JSON.stringify(suffix)}`);
    if (name === 'United States') unitedStates = code === '1' && suffix === 'us';
  });
  // The editor's country box starts with this exact name, and "Info" must
  // find it.
  if (!unitedStates) fail('codes.txt: no line "United States",1,"us"');
  // Every row against sources that are not the package: the root zone's
  // country-code domains and libphonenumber's calling codes (the same check
  // the tests run on the shipped file).
  const check = childProcess.spawnSync('/usr/bin/python3', [path.join(__dirname, 'check-codes.py'), file],
    { stdio: ['ignore', 'pipe', 'pipe'], encoding: 'utf8' });
  if (check.error) fail(`check-codes.py: ${check.error.message} (needs /usr/bin/python3)`);
  if (check.status !== 0) fail(`codes.txt disagrees with the second sources:\n${check.stdout}${check.stderr}`);
  return result;
}

function checkZipcodes(file, lines) {
  const seen = new Set();
  return checkFile(file, lines, 4, MIN_ZIPCODES, (f, where) => {
    const [zip, , , place] = f;
    if (seen.has(zip)) fail(`${where}: zip ${zip} listed twice`);
    seen.add(zip);
    // The program takes the city up to the first comma and the state from
    // two characters after it.
    const comma = place.indexOf(',');
    if (comma < 1 || !/^, [A-Z]{2}$/.test(place.slice(comma))) fail(`${where}: place ${JSON.stringify(place)} is not "City, ST"`);
  });
}

// ---------------------------------------------------------------------------
// LICENSES.txt

function licences(modules) {
  const what = {
    'countries-list': 'codes.txt: country names, calling codes and the ISO codes the Internet suffixes come from',
    zipcodes: 'zipcodes.txt: zip codes, coordinates, cities and states',
  };
  let text = 'Licences of the data that codes.txt and zipcodes.txt are made from\n'
    + '(by make-tables.js, from the npm packages below).\n';
  for (const [name, pin] of Object.entries(PACKAGES)) {
    const folder = path.join(modules, name);
    const meta = JSON.parse(fs.readFileSync(path.join(folder, 'package.json'), 'utf8'));
    const licence = fs.readFileSync(path.join(folder, 'LICENSE'), 'utf8').replace(/\r\n/g, '\n').trimEnd();
    text += `\n${'='.repeat(72)}\n`
      + `Package: ${name} ${pin.version}\n`
      + `Licence: ${meta.license}\n`
      + `Used for ${what[name]}\n`
      + `${'='.repeat(72)}\n\n${licence}\n`;
  }
  return text;
}

// ---------------------------------------------------------------------------

function generate(outDir) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'oskelo-tables-'));
  try {
    const modules = installPackages(work);
    const report = { transliterated: [], firstCode: [], corrected: [] };
    const codes = buildCodes(modules, report);
    const zipcodes = buildZipcodes(modules);

    const codesFile = path.join(outDir, 'codes.txt');
    const zipFile = path.join(outDir, 'zipcodes.txt');
    fs.writeFileSync(codesFile, encodeCp1252(codes.lines.join(CRLF) + CRLF));
    fs.writeFileSync(zipFile, encodeCp1252(zipcodes.lines.join(CRLF) + CRLF));

    fs.writeFileSync(path.join(outDir, 'LICENSES.txt'), licences(modules));

    const c = checkCodes(codesFile, codes.lines);
    const z = checkZipcodes(zipFile, zipcodes.lines);
    console.log(`codes.txt: ${c.lines} countries, ${c.bytes} bytes`);
    console.log(`zipcodes.txt: ${z.lines} zip codes, ${z.bytes} bytes`);
    console.log(`transliterated names: ${report.transliterated.length ? report.transliterated.join('; ') : 'none'}`);
    console.log(`first of several calling codes: ${report.firstCode.join('; ')}`);
    console.log(`corrected by hand: ${report.corrected.join('; ')}`);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

function main() {
  const args = process.argv.slice(2);
  const here = __dirname;
  if (args.length === 0) {
    generate(here);
  } else if (args.length === 1 && args[0] === '--check') {
    const out = fs.mkdtempSync(path.join(os.tmpdir(), 'oskelo-tables-check-'));
    try {
      generate(out);
      for (const name of ['codes.txt', 'zipcodes.txt', 'LICENSES.txt']) {
        if (!fs.readFileSync(path.join(out, name)).equals(fs.readFileSync(path.join(here, name)))) {
          fail(`${name} in ${here} differs from what the packages give; run node ${path.join(here, 'make-tables.js')}`);
        }
      }
      console.log('codes.txt, zipcodes.txt and LICENSES.txt are up to date');
    } finally {
      fs.rmSync(out, { recursive: true, force: true });
    }
  } else {
    fail('usage: node make-tables.js [--check]');
  }
}

main();
