// Runs in a worker, where the page's request-body script never reaches: the Blob and File
// bodies below go to the engine as they are. The engine crashes reading such bodies, so the
// shell must refuse a foreign sender before it ever asks for the body.
const RUNTIME = "quarn://localhost/quarn/runtime";
const outcome = async (fn) => {
  try {
    const r = await fn();
    return { ok: true, status: r.status };
  } catch (e) {
    return { ok: false, error: String(e) };
  }
};
const form = new FormData();
form.append("file", new File(["payload"], "a.txt", { type: "text/plain" }));
const results = {
  blob: await outcome(() => fetch(RUNTIME, { method: "POST", body: new Blob(['{"object":8,"method":3}']) })),
  form: await outcome(() => fetch(RUNTIME, { method: "POST", body: form })),
};
postMessage(results);
