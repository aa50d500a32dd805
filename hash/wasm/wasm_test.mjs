// Loads kordanx.wasm the way a web host would and checks its known answers.
// Usage: node wasm_test.mjs path/to/kordanx.wasm
import { readFileSync } from 'node:fs';
import assert from 'node:assert/strict';

const ROM_SIZE = 33554432;
const { instance } = await WebAssembly.instantiate(readFileSync(process.argv[2]), {});
const k = instance.exports;
const bytes = () => new Uint8Array(k.memory.buffer);
const hex = (a) => Buffer.from(a).toString('hex');
const salt = (data) => bytes().set(data, k.get_salt_ptr());
const out = () => hex(bytes().slice(k.get_out_ptr(), k.get_out_ptr() + 64));
const text = (s) => new TextEncoder().encode(s);

const exported = Object.keys(k).filter((n) => typeof k[n] === 'function').sort();
assert.deepEqual(exported, ['get_out_ptr', 'get_rom_ptr', 'get_salt_ptr', 'kordanx_build_rom', 'kordanx_hash',
  'kordanx_hash_payload', 'kordanx_selftest', 'wasm_build_rom', 'wasm_hash', 'wasm_hash_payload']);

salt(text('abc'));
k.wasm_build_rom(3, ROM_SIZE);
assert.equal(hex(bytes().slice(k.get_rom_ptr(), k.get_rom_ptr() + 8)), 'ba80a53f981c4d0d');

salt(text('abc'));
k.wasm_hash(ROM_SIZE, 3);
assert.equal(out(), 'adaede09041056a547c53d9656a59dcf75381467e654622eb56382887b3454488fe70c66f5add2eb076b84f2a0df3b132cc5d2501fb9947eee146562805ea5ae');

k.wasm_hash(ROM_SIZE, 0);
assert.equal(out(), '55b3b03879d5228f2b120ccfbd92bdf783836130e4226de4144e316217114b9752c04b8145b39dbd8b91ec4203729a894e6e6dce2f027fed46aa4b90d3e17eb1');

salt(text('abc'));
k.wasm_hash_payload(3, ROM_SIZE);
assert.equal(out(), 'c8588f5fd2b92698816c7285bb374d93cbfe2aba56c29fc818225360ef0183aedb79b1379e7422c2672b13d9630c5331fcc0655e0e3ee41e453443daecba7dda');

// Inputs past 96 bytes are ignored, as in the native build.
const long = new Uint8Array(300).map((_, i) => (i * 7 + 3) & 255);
salt(long);
k.wasm_hash(ROM_SIZE, 300);
const full = out();
k.wasm_hash(ROM_SIZE, 96);
assert.equal(out(), full);

assert.equal(k.kordanx_selftest(), 1);
console.log('kordanx.wasm: known answers pass');
