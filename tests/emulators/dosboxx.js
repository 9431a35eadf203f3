// Runs DOS programs on DOSBox-X's core (the npm package "emulators", its
// node entry dosboxXNode) and writes the files they leave behind.
//
//   node dosboxx.js NPM-PREFIX CPUTYPE BUNDLE.zip WORKDIR FILE...
//
// BUNDLE.zip holds the programs and RUN.BAT, which DOSBox-X runs from C:
// with the processor model CPUTYPE (286, 8086, ...); RUN.BAT ends with
// "echo vantorel-run-done". Each FILE the programs made, found at the end,
// is copied to WORKDIR, and what the console showed goes to
// WORKDIR/console.txt. The programs are handed over inside the zip (a file
// handed over by itself arrives with bytes in front of it). Exits 0 once
// the console has shown the last line, 1 after 90 s without it.
const fs = require("fs");
const path = require("path");

const [prefix, cputype, bundle, work, ...files] = process.argv.slice(2);
require(path.resolve(prefix, "node_modules/emulators"));
const emulators = global.emulators;
emulators.pathPrefix = path.resolve(prefix, "node_modules/emulators/dist") + "/";

// "cycles" counts instructions per millisecond: about a 6 MHz AT's pace.
const conf = `[sdl]
autolock=false
[dosbox]
machine=svga_s3
[cpu]
core=normal
cputype=${cputype}
cycles=fixed 1500
[autoexec]
mount c .
c:
RUN.BAT
`;

async function read(ci, name) {
    try {
        return Buffer.from(await ci.fsReadFile(name));
    } catch (e) {
        return null;
    }
}

(async () => {
    // A copy of its own: node reads small files into slices of a shared
    // buffer, and the core takes the whole buffer, not the slice.
    const zip = new Uint8Array(fs.readFileSync(bundle));
    const ci = await emulators.dosboxXNode([zip, { dosboxConf: conf, jsdosConf: { version: "8" } }]);
    let console = "";
    ci.events().onStdout((text) => (console += text));
    let done = false;
    for (let i = 0; i < 450 && !done; i++) {
        await new Promise((r) => setTimeout(r, 200));
        done = /^vantorel-run-done/m.test(console);
    }
    fs.writeFileSync(path.join(work, "console.txt"), console);
    for (const name of files) {
        const data = await read(ci, name);
        if (data !== null) fs.writeFileSync(path.join(work, name), data);
    }
    process.exit(done ? 0 : 1);
})().catch((e) => {
    console.error(e);
    process.exit(2);
});
