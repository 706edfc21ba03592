// A host for vesk wasm modules under node: `node vesk_host.mjs prog.wasm`.
// It gives the module the three imports of vesk_wasm_host.h (env.vesk_write,
// env.vesk_read, env.vesk_exit), runs its vesk_start and exits with the
// program's status.
import { readFileSync, readSync, writeSync } from "node:fs";

class ProgramExit {
  constructor(status) {
    this.status = status;
  }
}

const file = process.argv[2];
if (!file) {
  process.stderr.write("usage: node vesk_host.mjs <module.wasm>\n");
  process.exit(2);
}

let memory = null;
const bytes = (ptr, len) => new Uint8Array(memory.buffer, ptr >>> 0, len >>> 0);
const env = {
  vesk_write(fd, ptr, len) {
    writeSync(fd === 2 ? 2 : 1, bytes(ptr, len));
  },
  vesk_read(fd, ptr, len) {
    try {
      return readSync(0, bytes(ptr, len), 0, len >>> 0, null);
    } catch {
      return 0;
    }
  },
  vesk_exit(status) {
    throw new ProgramExit(status);
  },
};

const { instance } = await WebAssembly.instantiate(readFileSync(file), { env });
memory = instance.exports.memory;
try {
  instance.exports.vesk_start();
  process.exitCode = 0;
} catch (e) {
  if (!(e instanceof ProgramExit)) throw e;
  process.exitCode = e.status;
}
