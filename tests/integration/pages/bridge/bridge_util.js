// Helpers shared by the bridge test pages: raw requests to the shell's scheme, written without
// the runtime library so that the pages can also test what the library would hide.
export const RUNTIME = "quarn://localhost/quarn/runtime";

/** Status, content type and text of a Response, for reports. */
export async function answerOf(response) {
  return { status: response.status, type: response.headers.get("Content-Type"), body: await response.text() };
}

/** A bound call's JSON request body, for requests that the page builds by hand. */
export function callBody(methodName, args) {
  const callID = "raw-" + Math.random().toString(36).slice(2) + Date.now();
  return JSON.stringify({ object: 0, method: 0, args: { "call-id": callID, methodName, args } });
}

/** An XMLHttpRequest to the runtime endpoint, as a promise of its answer. */
export function xhrPost(body) {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open("POST", RUNTIME);
    xhr.onload = () =>
      resolve({ status: xhr.status, type: xhr.getResponseHeader("Content-Type"), body: xhr.responseText });
    xhr.onerror = () => reject(new Error("xhr failed"));
    xhr.send(body);
  });
}

/** {ok: true, value} with what fn resolved to, or {ok: false, error} with what it threw. */
export async function outcome(fn) {
  try {
    return { ok: true, value: await fn() };
  } catch (e) {
    return { ok: false, error: String(e) };
  }
}
