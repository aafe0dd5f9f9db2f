// Demo web UI for the stand-in server. The real UI is served by ruvod; this one is a tour of what
// the shell gives a page: each section calls the runtime library's typed calls as a real UI
// would, and shows the answers and the errors exactly as the page receives them, so the tour
// also shows what a page sees when it asks for something the shell refuses.
const $ = (id) => document.getElementById(id);

// ---- Views: the quick-capture view is picked by the "#capture" fragment ----

function showView() {
  const capture = location.hash === "#capture";
  $("capture-view").hidden = !capture;
  $("home-view").hidden = capture;
  if (capture) $("capture-text").focus();
}
window.addEventListener("hashchange", showView);
showView();

// ---- Showing answers and errors ----

// An error as the page received it: its class and its message, which for the shell's own
// refusals is the category followed by the message ("Invalid window call: ...").
function describeError(e) {
  const kind = e?.name ?? e?.constructor?.name ?? "Error";
  let text = `${kind}: ${e?.message ?? String(e)}`;
  const cause = e?.cause;
  const empty = cause === undefined || cause === null || cause === "" ||
    (typeof cause === "object" && Object.keys(cause).length === 0);
  if (!empty) text += ` (cause: ${typeof cause === "string" ? cause : JSON.stringify(cause)})`;
  return text;
}

function show(target, text, bad = false) {
  const el = $(target);
  el.textContent = text;
  el.classList.toggle("bad", bad);
}

// Runs fn and shows its answer (or its error) in the element `target`.
async function guarded(target, fn) {
  try {
    const v = await fn();
    show(target, v === undefined ? "done" : String(v));
    return true;
  } catch (e) {
    show(target, describeError(e), true);
    return false;
  }
}

// A field's text as a number; a field that holds no number gives NaN, which travels to the shell
// as null: the page then sees the shell's own answer to a missing size.
const numberIn = (id) => {
  const text = $(id).value.trim();
  return text === "" ? NaN : Number(text);
};

const on = (id, fn) => $(id).addEventListener("click", fn);

function addToLog(list, text, keep = 6) {
  const item = document.createElement("li");
  const time = new Date().toLocaleTimeString([], { hour12: false });
  item.textContent = `${time}  ${text}`;
  $(list).prepend(item);
  while ($(list).children.length > keep) $(list).lastElementChild.remove();
}

// ---- The bridge ----

let quarn = null;
try {
  quarn = await import("quarn://localhost/quarn/runtime.js");
  show("bridge-state", "shell bridge ready");
  $("bridge-state").classList.add("ok");
} catch (e) {
  show("bridge-state", "no shell bridge (opened outside ruvo?)", true);
  for (const button of document.querySelectorAll("#home-view button")) button.disabled = true;
}

// ---- Window ----

// The window events this platform delivers to the page.
const WINDOW_EVENTS = [
  "linux:WindowLoadStarted", "linux:WindowLoadRedirected", "linux:WindowLoadCommitted",
  "linux:WindowLoadFinished", "linux:WindowFocusIn", "linux:WindowFocusOut", "linux:WindowDidResize",
  "linux:WindowDeleteEvent", "common:WindowShow", "common:WindowFocus", "common:WindowLostFocus",
  "common:WindowDidResize", "common:WindowClosing", "common:WindowMaximise", "common:WindowUnMaximise",
  "common:WindowMinimise", "common:WindowUnMinimise", "common:WindowFullscreen",
  "common:WindowUnFullscreen", "common:WindowRuntimeReady",
];

async function refreshWindowState() {
  const W = quarn.Window;
  try {
    const [size, zoom, maximised, fullscreen] =
      await Promise.all([W.Size(), W.GetZoom(), W.IsMaximised(), W.IsFullscreen()]);
    const parts = [`${size.width} × ${size.height}`, `zoom ${zoom.toFixed(2)}`];
    if (maximised) parts.push("maximised");
    if (fullscreen) parts.push("full screen");
    show("win-state", parts.join(" · "));
    $("win-maximise").textContent = maximised ? "Unmaximise" : "Maximise";
    $("win-fullscreen").textContent = fullscreen ? "Leave full screen" : "Full screen";
  } catch (e) {
    show("win-state", describeError(e), true);
  }
}

// A window action: its answer in the result line, then the window's state as it now is.
const windowAction = (id, label, fn) =>
  on(id, async () => {
    await guarded("win-result", async () => {
      await fn(quarn.Window);
      return `${label}: done`;
    });
    refreshWindowState();
  });

if (quarn) {
  let refresh = null;
  for (const name of WINDOW_EVENTS) {
    quarn.Events.On(name, (ev) => {
      addToLog("win-events", ev.name);
      // A burst of events (a resize, a state change) ends in one refresh.
      clearTimeout(refresh);
      refresh = setTimeout(refreshWindowState, 100);
    });
  }
  windowAction("win-set-title", "title", (W) => W.SetTitle($("win-title").value));
  windowAction("win-size", "size", (W) => W.SetSize(numberIn("win-width"), numberIn("win-height")));
  windowAction("win-min", "minimum size", (W) => W.SetMinSize(numberIn("win-width"), numberIn("win-height")));
  windowAction("win-max", "maximum size", (W) => W.SetMaxSize(numberIn("win-width"), numberIn("win-height")));
  windowAction("win-maximise", "maximise", (W) => W.ToggleMaximise());
  windowAction("win-fullscreen", "full screen", (W) => W.ToggleFullscreen());
  windowAction("win-centre", "centre", (W) => W.Center());
  windowAction("win-zoom-in", "zoom in", (W) => W.ZoomIn());
  windowAction("win-zoom-out", "zoom out", (W) => W.ZoomOut());
  windowAction("win-reload", "reload", (W) => W.Reload());
  windowAction("win-fs-button", "full-screen button", (W) => W.SetFullscreenButtonEnabled(true));
  $("win-on-top").addEventListener("change", (ev) =>
    guarded("win-result", async () => {
      await quarn.Window.SetAlwaysOnTop(ev.target.checked);
      return `always on top: ${ev.target.checked ? "on" : "off"}`;
    }));
  refreshWindowState();
}

// ---- Dialogs ----

const FILTERS = [
  { DisplayName: "Text and Markdown", Pattern: "*.txt;*.md" },
  { DisplayName: "All files", Pattern: "*" },
];

const DIALOGS = {
  "dlg-info": ["Info", () => quarn.Dialogs.Info({ Title: "Info", Message: "Without buttons of its own, a dialog offers OK." })],
  "dlg-warning": ["Warning", () => quarn.Dialogs.Warning({
    Title: "Warning", Message: "Delete the draft?",
    Buttons: [{ Label: "Keep", IsCancel: true }, { Label: "Delete", IsDefault: true }],
  })],
  "dlg-error": ["Error", () => quarn.Dialogs.Error({
    Title: "Error", Message: "The sync failed.",
    Buttons: [{ Label: "Give up", IsCancel: true }, { Label: "Retry", IsDefault: true }],
  })],
  "dlg-question": ["Question", () => quarn.Dialogs.Question({
    Title: "Question", Message: "Is the tour useful?",
    Buttons: [{ Label: "No" }, { Label: "Yes", IsDefault: true }],
  })],
  "dlg-open": ["OpenFile", () => quarn.Dialogs.OpenFile({ Title: "Open a file", Filters: FILTERS })],
  "dlg-open-many": ["OpenFile (several)", () => quarn.Dialogs.OpenFile({
    Title: "Open files", AllowsMultipleSelection: true, Filters: FILTERS,
  })],
  "dlg-folder": ["OpenFile (folder)", () => quarn.Dialogs.OpenFile({
    Title: "Open a folder", CanChooseDirectories: true, CanChooseFiles: false,
  })],
  "dlg-save": ["SaveFile", () => quarn.Dialogs.SaveFile({ Title: "Save as", Filters: FILTERS })],
};

if (quarn) {
  for (const [id, [label, ask]] of Object.entries(DIALOGS)) {
    on(id, () => {
      show("dlg-result", `${label}: waiting for an answer…`);
      guarded("dlg-result", async () => {
        const answer = await ask();
        // A cancelled chooser answers "" (or null for several files): shown as it came.
        const cancelled = answer === "" || answer === null ? " (cancelled)" : "";
        return `${label} → ${JSON.stringify(answer)}${cancelled}`;
      });
    });
  }
}

// ---- Clipboard ----

if (quarn) {
  on("clip-copy", () => guarded("clip-result", async () => {
    await quarn.Clipboard.SetText($("clip-text").value);
    return "copied";
  }));
  on("clip-paste", () => guarded("clip-result", async () =>
    `read back: ${JSON.stringify(await quarn.Clipboard.Text())}`));
}

// ---- Screens and system ----

const rect = (r) => `${r.Width} × ${r.Height} at ${r.X}, ${r.Y}`;

async function showScreens() {
  const list = $("screens");
  try {
    const screens = (await quarn.Screens.GetAll()) ?? [];
    list.replaceChildren(...screens.map((s) => {
      const item = document.createElement("li");
      const flags = s.IsPrimary ? " · primary" : "";
      item.textContent = `#${s.ID} “${s.Name}”: ${rect(s.Bounds)} · scale ${s.ScaleFactor}` +
        ` · work area ${s.WorkArea.Width} × ${s.WorkArea.Height}${flags}`;
      return item;
    }));
    if (!screens.length) list.textContent = "no screens";
  } catch (e) {
    list.textContent = describeError(e);
  }
  await guarded("screen-current", async () => {
    const s = await quarn.Window.GetScreen();
    return `this window is on “${s.Name}”, ${s.Size.Width} × ${s.Size.Height} at ${s.X}, ${s.Y}`;
  });
}

// The page takes the desktop's appearance: it asks the shell, and asks again whenever the
// engine's preference changes, which in the shell follows the desktop as it switches. Outside the
// shell the style sheet follows the engine's preference alone.
async function followDesktopAppearance() {
  try {
    const dark = await quarn.System.IsDarkMode();
    document.documentElement.dataset.theme = dark ? "dark" : "light";
    show("dark-mode", dark ? "dark" : "light");
  } catch (e) {
    show("dark-mode", describeError(e), true);
  }
}

if (quarn) {
  showScreens();
  followDesktopAppearance();
  matchMedia("(prefers-color-scheme: dark)").addEventListener("change", followDesktopAppearance);
  guarded("env-summary", async () => {
    const [env, caps] = await Promise.all([quarn.System.Environment(), quarn.System.Capabilities()]);
    const p = env.PlatformInfo;
    const os = env.OSInfo ? `${env.OSInfo.Name} ${env.OSInfo.Version}` : "unknown system";
    $("environment").textContent = JSON.stringify({ Environment: env, Capabilities: caps }, null, 2);
    return `${env.OS}/${env.Arch} · ${os} · GTK ${p["gtk4-runtime"]} · WebKitGTK ${p["webkitgtk6-runtime"]}` +
      ` · ${p.wayland ? "Wayland" : "X11"}, compositor ${p.compositor}`;
  });
}

// ---- Events ----

const listening = new Set();

if (quarn) {
  on("evt-emit", () => guarded("evt-result", async () => {
    const name = $("evt-name").value;
    const text = $("evt-data").value.trim();
    let data = null;
    if (text !== "") {
      try {
        data = JSON.parse(text);
      } catch {
        data = text;  // not JSON: sent as a string
      }
    }
    if (!listening.has(name)) {
      listening.add(name);
      quarn.Events.On(name, (ev) =>
        addToLog("evt-log", `received ${JSON.stringify(ev.name)} data ${JSON.stringify(ev.data)} from ${ev.sender ?? "the shell"}`));
    }
    const cancelled = await quarn.Events.Emit(name, data);
    return `Emit answered ${cancelled}${cancelled ? " (cancelled)" : " (not cancelled)"}`;
  }));
}

// ---- Secrets, links and quick capture ----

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
on("secret-read", () =>
  guarded("secret-result", async () => JSON.stringify(await call("main.SecretsService.Get", $("secret-key").value))));
on("secret-delete", () =>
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

on("capture-save", () =>
  guarded("capture-result", async () => {
    const key = "capture-" + new Date().toISOString().replace(/[:.]/g, "-");
    await call("main.SecretsService.Set", key, $("capture-text").value);
    $("capture-text").value = "";
    return `saved as ${key}`;
  }));

if (quarn) {
  guarded("secret-result", async () => `secrets backend: ${await call("main.SecretsService.Backend")}`);
}

// Tells whoever watches (a person, or a test driving the page) that every section is wired.
document.documentElement.dataset.tour = quarn ? "ready" : "no-bridge";
