// A small page module written against the runtime's declarations, the way the server UI's
// developers import the runtime. It uses every group; the compiler checks it, and every line
// marked as an expected error must really be refused, so declarations that went loose fail too.
import * as quarn from "quarn://localhost/quarn/runtime.js";

// Fails to compile unless A and B are the same type.
type Equal<A, B> = (<T>() => T extends A ? 1 : 2) extends <T>() => T extends B ? 1 : 2 ? true : false;
function expectType<A, B>(ok: Equal<A, B>): void {
  void ok;
}

export async function identifiersAndTransport(): Promise<void> {
  const id: string = quarn.randomID();
  const client: string = quarn.clientId;
  expectType<typeof quarn.objectNames.Window, 6>(true);
  const windowObject: quarn.ObjectID = quarn.objectNames.Window;
  // @ts-expect-error 13 is no object of the bridge
  const noObject: quarn.ObjectID = 13;

  const limit: number = quarn.MAX_SINGLE_BODY_CHARS + quarn.CHUNK_BYTES;
  const endpoint: string = quarn.defaultRuntimeEndpoint("quarn://localhost/quarn/runtime.js", location.href);
  const http = quarn.createHttpTransport(endpoint, { credentials: "omit" });
  const recording: quarn.Transport = {
    call: async (objectID, method, windowName, args) => ({ objectID, method, windowName, args }),
  };
  quarn.setTransport(recording);
  quarn.setTransport(null);
  // @ts-expect-error a transport needs a call method
  quarn.setTransport({ send: () => 0 });
  const current: quarn.Transport = quarn.getTransport();
  const answer: unknown = await quarn.runtimeCall(quarn.objectNames.System, 1, "", { any: ["json"] });
  console.log(id, client, windowObject, noObject, limit, http.endpoint, quarn.quarnTransport.endpoint, current, answer);

  const failure: Error = quarn.errorFromFailure('{"message":"m","kind":"RuntimeError"}', "application/json");
  if (failure instanceof quarn.RuntimeError) expectType<typeof failure.name, "RuntimeError">(true);
}

export async function boundCalls(signal: AbortSignal): Promise<string> {
  const backend = quarn.Call.ByName<string>("main.SecretsService.Backend");
  expectType<typeof backend, quarn.CancellablePromise<string>>(true);
  backend.cancelOn(signal);
  await quarn.Call.ByID(1853068868, "sync");
  await quarn.Call.Call({ methodName: "main.SecretsService.Set", args: ["sync", "value"] });
  await quarn.Call.Call({ methodID: 1853068868, args: ["sync"] });
  // @ts-expect-error a call names its method
  await quarn.Call.Call({ args: [] });
  // @ts-expect-error arguments travel as JSON
  await quarn.Call.ByName("main.SecretsService.Set", () => "not JSON");
  try {
    return await backend;
  } catch (error) {
    if (error instanceof quarn.CancelError) return "cancelled";
    throw error;
  } finally {
    await new quarn.CancellablePromise<number>((resolve) => resolve(1), () => undefined).cancel("done");
  }
}

export async function smallGroups(): Promise<void> {
  await quarn.Application.Hide();
  await quarn.Application.Show();
  await quarn.Browser.OpenURL(new URL("https://ruvo.local/help"));
  await quarn.ContextMenu.Open("note", 10, 20, "note-1");
  const setSize: number = quarn.methodNumbers.Window.SetSize + quarn.PROTOCOL.Window.object;
  console.log(setSize, quarn.PROTOCOL.iOS.methods.length);
  await quarn.Clipboard.SetText("copied");
  const text: string = await quarn.Clipboard.Text();
  // @ts-expect-error the clipboard holds text
  await quarn.Clipboard.SetText(42);
  console.log(text);
  await quarn.Application.Quit();
}

export async function dialogs(): Promise<void> {
  const label: string = await quarn.Dialogs.Question({
    Title: "Delete?",
    Buttons: [{ Label: "Yes" }, { Label: "No", IsDefault: true, IsCancel: true }],
  });
  await quarn.Dialogs.Info();
  await quarn.Dialogs.Warning({ Message: "careful", Detached: true });
  await quarn.Dialogs.Error({ Message: "failed" });
  const one: string = await quarn.Dialogs.OpenFile({ Filters: [{ DisplayName: "Images", Pattern: "*.png" }] });
  const many = await quarn.Dialogs.OpenFile({ AllowsMultipleSelection: true });
  expectType<typeof many, string[] | null>(true);
  const saved: string = await quarn.Dialogs.SaveFile({ Filename: "notes.txt", ButtonText: "_Save" });
  // @ts-expect-error buttons are records with a Label
  await quarn.Dialogs.Info({ Buttons: ["OK"] });
  console.log(label, one, many, saved);
}

export async function screensAndSystem(): Promise<void> {
  const all = await quarn.Screens.GetAll();
  const primary = await quarn.Screens.GetPrimary();
  const current: quarn.Screen = await quarn.Screens.GetCurrent();
  const byId = await quarn.Screens.GetByID(current.ID);
  const byIndex = await quarn.Screens.GetByIndex(0);
  const width: number = byIndex.WorkArea.Width + byId.Size.Width;
  console.log(all?.length, primary?.IsPrimary, width);

  const dark: boolean = await quarn.System.IsDarkMode();
  const env = await quarn.System.Environment();
  const distribution: string | undefined = env.OSInfo?.Name;
  const caps = await quarn.System.Capabilities();
  const gtk: number = caps.GTKVersion;
  const flags = await quarn.System.Flags();
  const local: boolean = quarn.System.IsLinux() && quarn.System.IsAMD64() && !quarn.System.IsWindows();
  const more: boolean = quarn.System.IsMac() || quarn.System.IsARM() || quarn.System.IsARM64() || quarn.System.IsDebug();
  quarn.System.invoke("quarn:runtime:ready");
  const flag = quarn.Flags.GetFlag("beta");
  // @ts-expect-error the environment has no such member
  console.log(env.Platform);
  console.log(dark, distribution, gtk, flags, local, more, flag);

  await quarn.IOS.Call(0);
  await quarn.Android.Call(0, { any: 1 });
  const updater: Readonly<{}> = quarn.Updater;
  console.log(updater);
}

interface Note {
  title: string;
  tags: string[];
  due: string | null;
}

export function converters(raw: unknown): Note {
  const toNote = quarn.Create.Struct<Note>({
    tags: quarn.Create.Array(quarn.Create.Any<string>),
    due: quarn.Create.Nullable((v: string) => v),
  });
  const byTitle = quarn.Create.Map((k: string) => k, toNote);
  const bytes: string = quarn.Create.ByteSlice(null);
  console.log(byTitle({}), bytes);
  return toNote(raw);
}

export async function windows(): Promise<void> {
  const w = quarn.Window;
  const other: quarn.QuarnWindow = w.Get("window-2");
  const at: quarn.Position = await w.Position();
  const size: quarn.Size = await w.Size();
  await w.SetSize(size.width, size.height + 10);
  await w.SetPosition(at.x, at.y);
  await w.SetBackgroundColour(0x14, 0x16, 0x1a, 0xff);
  await w.SetTitle("RUVO");
  await w.SetZoom((await w.GetZoom()) * 1.1);
  await w.SetScreen((await w.GetScreen()).ID);
  const states: boolean[] = await Promise.all([w.IsFocused(), w.IsFullscreen(), w.IsMaximised(), w.IsMinimised(), w.Resizable()]);
  const name: string = await other.Name();
  const number: number = quarn.windowMethodNumbers.SetScreen;
  await w.FilesDropped(["/tmp/a"], 1, 2, { id: "drop", classList: [], attributes: {} });
  // @ts-expect-error sizes are numbers
  await w.SetSize("800", 600);
  // @ts-expect-error windows have no such method
  await w.Explode();
  console.log(states, name, number, await w.Width(), await w.Height(), await w.RelativePosition());
  await w.Focus();
}

export async function events(): Promise<void> {
  const off = quarn.Events.On<{ id: number }>("note:saved", (event) => {
    const id: number = event.data.id;
    const sender: string | undefined = event.sender;
    console.log(id, sender);
  });
  quarn.Events.Once("common:WindowRuntimeReady", () => undefined);
  quarn.Events.OnMultiple("tick", (event: quarn.QuarnEvent) => console.log(event.name), 3);
  quarn.Events.RegisterConverter("note:saved", (data) => ({ id: Number(data) }));
  quarn.Events.RegisterConverter("note:saved", null);
  const cancelled: boolean = await quarn.Events.Emit("note:saved", { id: 1 });
  await quarn.Events.Emit({ name: "note:deleted" });
  quarn.dispatchQuarnEvent({ name: "note:saved", data: 1, sender: "window-1" });
  // @ts-expect-error an event has a name
  quarn.dispatchQuarnEvent({ data: 1 });
  off();
  quarn.Events.Off("tick", "note:saved");
  quarn.Events.OffAll();
  console.log(cancelled, new quarn.QuarnEvent("local", [1, 2]).data);
}

export async function startUp(): Promise<void> {
  const custom: boolean = await quarn.loaded;
  await quarn.handlePlatformFileDrop(["/tmp/a"], 10, 20);
  quarn.invoke("quarn:runtime:ready");
  console.log(custom);
}
