// Runs after npm has unpacked the package. bin/vorlan.exe, the command npm links, is the Windows program,
// so Windows needs nothing from this script and works when install scripts are skipped (on arm64 Windows
// runs it through its x64 emulation). Linux x64 and arm64 get their own program at that path instead; any
// other platform (npm refuses them unless forced) is told how to build one.
'use strict';
const fs = require('fs');
const path = require('path');

const platform = `${process.platform}-${process.arch}`;
const target = path.join(__dirname, 'bin', 'vorlan.exe');
const natives = { 'linux-x64': 'vorlan-linux-x64', 'linux-arm64': 'vorlan-linux-arm64' };

if (process.platform === 'win32') process.exit(0);
if (!natives[platform]) {
  console.error(`vorlan: no prebuilt program for ${platform}; the package holds programs for Windows x64, Linux x64 and Linux arm64.`);
  console.error('vorlan: build it from source instead, with CMake and a C++20 compiler.');
  process.exit(1);
}
// Link or copy beside the target first, then rename over it, so the command is never half written.
const source = path.join(__dirname, 'native', natives[platform]);
const temp = `${target}.${process.pid}.tmp`;
try {
  fs.linkSync(source, temp);
} catch {
  fs.copyFileSync(source, temp);
}
fs.chmodSync(temp, 0o755);
fs.renameSync(temp, target);
