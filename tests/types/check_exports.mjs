// The declarations must describe what runtime.js really exports: every export of the module is
// declared and every declaration exists, and for each group object (Call, Window, Events, ...)
// the declared members are exactly the module's methods. A group or method added to runtime.js
// without its declaration fails here.
//
// Usage: node check_exports.mjs <path of runtime.js> <path of runtime.d.ts>
// (run with the pinned compiler installed next to this script's package.json).
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [runtimePath, declarationsPath] = process.argv.slice(2).map((p) => path.resolve(p));
const require = createRequire(path.join(process.cwd(), "package.json"));
const ts = require("typescript");

// The module runs its start-up on import: give it the page globals it touches.
globalThis.location = { href: "https://server.test/" };
globalThis.webkit = { messageHandlers: { external: { postMessage: () => undefined } } };
globalThis.fetch = async () => new Response("", { status: 404 });
globalThis.document = { createElement: () => ({}), head: { appendChild: () => undefined } };

const runtime = await import(pathToFileURL(runtimePath).href);

const program = ts.createProgram([declarationsPath], { strict: true, noEmit: true, lib: ["lib.es2022.d.ts", "lib.dom.d.ts"] });
const checker = program.getTypeChecker();
const source = program.getSourceFile(declarationsPath);
const declared = checker.getExportsOfModule(checker.getSymbolAtLocation(source));

const problems = [];
const declaredNames = new Set(declared.filter((s) => !(s.flags & ts.SymbolFlags.Type) || s.flags & ts.SymbolFlags.Value).map((s) => s.name));
for (const name of Object.keys(runtime)) {
  if (!declaredNames.has(name)) problems.push(`runtime.js exports ${name}, which is not declared`);
}
for (const name of declaredNames) {
  if (!(name in runtime)) problems.push(`${name} is declared but runtime.js does not export it`);
}

// Members of a value: own keys for plain objects, prototype methods too for class instances.
function membersOf(value) {
  const names = new Set(Object.keys(value));
  for (let proto = Object.getPrototypeOf(value); proto && proto !== Object.prototype; proto = Object.getPrototypeOf(proto)) {
    for (const key of Object.getOwnPropertyNames(proto)) if (key !== "constructor") names.add(key);
  }
  return names;
}

let groups = 0;
for (const symbol of declared) {
  const value = runtime[symbol.name];
  if (!(symbol.flags & ts.SymbolFlags.Variable) || value === null || typeof value !== "object") continue;
  if (value instanceof Promise) continue;
  const type = checker.getTypeOfSymbolAtLocation(symbol, source);
  const declaredMembers = new Set(checker.getPropertiesOfType(type).map((p) => p.name));
  const actual = membersOf(value);
  for (const m of actual) if (!declaredMembers.has(m)) problems.push(`${symbol.name}.${m} exists but is not declared`);
  for (const m of declaredMembers) if (!actual.has(m)) problems.push(`${symbol.name}.${m} is declared but does not exist`);
  groups++;
}

assert.deepEqual(problems, []);
assert.ok(groups >= 10, `only ${groups} groups were compared`);
console.log(`declarations match runtime.js: ${declaredNames.size} exports, ${groups} groups`);
