// Test pages tell the test what they saw by POSTing JSON to the stand-in server, which writes
// it to the report file the test reads.
export async function report(obj) {
  await fetch("/__report", { method: "POST", body: JSON.stringify(obj) });
}

// Runs fn and reports {name, ok, value} or {name, ok: false, error, kind, status}.
export async function step(name, fn) {
  try {
    const value = await fn();
    await report({ name, ok: true, value });
    return value;
  } catch (e) {
    await report({ name, ok: false, error: String(e && e.message !== undefined ? e.message : e),
                   kind: e && e.constructor ? e.constructor.name : typeof e, cause: e && e.cause });
    return undefined;
  }
}
