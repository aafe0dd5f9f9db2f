// Drives the demo tour as a person would, one command at a time: the test writes
// /driver/<n>.json into the served directory, this script fills in the fields, presses the button
// (or ticks the box), waits until the page shows what it waits for and reports the texts the page
// shows. The count survives reloads (session storage), so a reload carries on where it stopped.
// Focus changes of the window are reported too: on Wayland they are how the test knows that a
// dialog has the keyboard.
import { report } from "/common/report.js";

const rt = await import("quarn://localhost/quarn/runtime.js");
let next = Number(sessionStorage.getItem("driver-next") ?? "0");
const loads = Number(sessionStorage.getItem("driver-loads") ?? "0") + 1;
sessionStorage.setItem("driver-loads", String(loads));
for (const name of ["linux:WindowFocusIn", "linux:WindowFocusOut"]) {
  rt.Events.On(name, (event) => report({ name: "event", event: event.name }));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const $ = (id) => document.getElementById(id);
// "@theme" is the page's colour theme; any other name an element's text, or a field's value.
function shown(id) {
  if (id === "@theme") return document.documentElement.dataset.theme ?? "";
  const el = $(id);
  return el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement ? el.value : el.textContent;
}

async function waitUntil(predicate, seconds) {
  const deadline = Date.now() + seconds * 1000;
  while (!predicate()) {
    if (Date.now() > deadline) return false;
    await sleep(50);
  }
  return true;
}

// {"name", "hash", "set": {id: value}, "clear": [id], "click": id, "tick": id, "focus": id,
//  "locate": id, "waits": [[id, regex]], "timeout": seconds}
// "focus" gives an element the keyboard focus and "locate" scrolls it into view and reports its
// middle in the viewport as "@at", for a test that presses keys or clicks with the real pointer.
async function run(command) {
  if (command.hash !== undefined) location.hash = command.hash;
  if (command.focus) $(command.focus).focus();
  let at;
  if (command.locate) {
    $(command.locate).scrollIntoView({ block: "center" });
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const r = $(command.locate).getBoundingClientRect();
    at = { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2), ratio: devicePixelRatio };
  }
  for (const [id, value] of Object.entries(command.set ?? {})) $(id).value = value;
  for (const id of command.clear ?? []) $(id).textContent = "";
  if (command.click) $(command.click).click();
  if (command.tick) $(command.tick).click();  // a click on a box ticks or clears it
  const waits = command.waits ?? [];
  const seen = await waitUntil(() => waits.every(([id, pattern]) => new RegExp(pattern).test(shown(id))),
                               command.timeout ?? 20);
  const value = Object.fromEntries(waits.map(([id]) => [id, shown(id)]));
  if (at) value["@at"] = at;
  return { name: command.name, ok: seen, value };
}

await waitUntil(() => document.documentElement.dataset.tour, 60);
await report({ name: "driver-ready", loads, tour: document.documentElement.dataset.tour });
for (;;) {
  const response = await fetch(`/driver/${next}.json`, { cache: "no-store" });
  if (!response.ok) {
    await sleep(50);
    continue;
  }
  const command = await response.json();
  next += 1;
  sessionStorage.setItem("driver-next", String(next));
  await report(await run(command));
}
