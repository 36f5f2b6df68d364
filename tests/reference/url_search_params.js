// URLSearchParams on each line: "encode" serializes the line as a value,
// "decode" parses it as one. Lines are code units as comma-separated hex.
'use strict';
const fs = require('fs');

const mode = process.argv[2];
const fromHex = (line) =>
  line === '' ? '' : String.fromCharCode(...line.split(',').map((h) => parseInt(h, 16)));
const toHex = (text) => {
  const units = new Array(text.length);
  for (let i = 0; i < text.length; i++) units[i] = text.charCodeAt(i).toString(16);
  return units.join(',');
};

const lines = fs.readFileSync(0, 'latin1').split('\n');
lines.pop();
const out = lines.map((line) => {
  const text = fromHex(line);
  if (mode === 'encode') return toHex(new URLSearchParams({a: text}).toString().slice(2));
  return toHex(new URLSearchParams('a=' + text).get('a'));
});
fs.writeFileSync(1, out.join('\n') + '\n');
