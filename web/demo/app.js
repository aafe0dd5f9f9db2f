// Demo web UI for the stand-in server. The real UI is served by ruvod; this one shows what the
// shell gives a page: the bridge over quarn:, the secrets store, the link opener and the
// quick-capture view selected by the "#capture" fragment.
const $ = (id) => document.getElementById(id);

function showView() {
  const capture = location.hash === "#capture";
  $("capture-view").hidden = !capture;
  $("home-view").hidden = capture;
  if (capture) $("capture-text").focus();
}
window.addEventListener("hashchange", showView);
showView();

let quarn = null;
try {
  quarn = await import("quarn://localhost/quarn/runtime.js");
  $("bridge-state").textContent = "shell bridge ready";
  $("bridge-state").classList.add("ok");
} catch (e) {
  $("bridge-state").textContent = "no shell bridge (opened outside ruvo?)";
  $("bridge-state").classList.add("bad");
}

async function guarded(target, fn) {
  try {
    const v = await fn();
    $(target).textContent = v === undefined ? "done" : String(v);
    $(target).classList.remove("bad");
  } catch (e) {
    $(target).textContent = `${e.constructor?.name ?? "Error"}: ${e.message}`;
    $(target).classList.add("bad");
  }
}

const call = (name, ...args) => {
  if (!quarn) throw new Error("the shell bridge is not available");
  return quarn.Call.ByName(name, ...args);
};

$("secret-form").addEventListener("submit", (ev) => {
  ev.preventDefault();
  guarded("secret-result", async () => {
    await call("main.SecretsService.Set", $("secret-key").value, $("secret-value").value);
    return `stored "${$("secret-key").value}"`;
  });
});
$("secret-read").addEventListener("click", () =>
  guarded("secret-result", async () => JSON.stringify(await call("main.SecretsService.Get", $("secret-key").value))));
$("secret-delete").addEventListener("click", () =>
  guarded("secret-result", async () => {
    await call("main.SecretsService.Delete", $("secret-key").value);
    return `deleted "${$("secret-key").value}"`;
  }));

$("link-form").addEventListener("submit", (ev) => {
  ev.preventDefault();
  guarded("link-result", async () => {
    await call("main.BrowserService.Open", $("link-url").value);
    return "handed to the desktop's browser";
  });
});

$("capture-save").addEventListener("click", () =>
  guarded("capture-result", async () => {
    const key = "capture-" + new Date().toISOString().replace(/[:.]/g, "-");
    await call("main.SecretsService.Set", key, $("capture-text").value);
    $("capture-text").value = "";
    return `saved as ${key}`;
  }));

if (quarn) {
  guarded("environment", async () => {
    const env = await quarn.System.Environment();
    const backend = await call("main.SecretsService.Backend");
    return JSON.stringify({ ...env, secretsBackend: backend }, null, 2);
  });
}
