/*
 * Type declarations for the page-side runtime of the ruvo shell bridge (runtime.js).
 *
 * The server's web UI imports the runtime from the shell at run time:
 *
 *     import * as quarn from "quarn://localhost/quarn/runtime.js";
 *
 * To type-check that import, map the address to this file in tsconfig.json:
 *
 *     "compilerOptions": { "paths": { "quarn://localhost/quarn/runtime.js": ["./vendor/runtime.d.ts"] } }
 *
 * Every call goes to the shell and answers a promise; a failed call rejects with the error the
 * shell reported (a RuntimeError for a bound method's own error, TypeError or ReferenceError for
 * a call that could not be made, Error otherwise).
 *
 * One section per runtime group, in the order of runtime.js. A new group gets its records, its
 * interface and its exported constant in a section of its own.
 */

// ---------------------------------------------------------------------------------------------
// Identifiers and protocol numbers

/** A random 21-character id over the URL-safe alphabet. */
export function randomID(): string;

/** Drawn once per page load; the shell copies it into its request records. */
export const clientId: string;

/** One object of the bridge: its number and its methods, the index being the method number. */
export interface ProtocolEntry {
  readonly object: number;
  readonly methods: readonly string[];
}

/** The bridge's objects and methods; the numbers are the protocol and never change. */
export const PROTOCOL: Readonly<{
  Call: ProtocolEntry;
  Clipboard: ProtocolEntry;
  Application: ProtocolEntry;
  Events: ProtocolEntry;
  ContextMenu: ProtocolEntry;
  Dialog: ProtocolEntry;
  Window: ProtocolEntry;
  Screens: ProtocolEntry;
  System: ProtocolEntry;
  Browser: ProtocolEntry;
  CancelCall: ProtocolEntry;
  iOS: ProtocolEntry;
  Android: ProtocolEntry;
}>;

/** Object numbers by name: objectNames.Window is 6. */
export const objectNames: Readonly<{
  Call: 0;
  Clipboard: 1;
  Application: 2;
  Events: 3;
  ContextMenu: 4;
  Dialog: 5;
  Window: 6;
  Screens: 7;
  System: 8;
  Browser: 9;
  CancelCall: 10;
  iOS: 11;
  Android: 12;
}>;

/** Method numbers by object and method name: methodNumbers.Window.SetSize is 33. */
export const methodNumbers: Readonly<{
  [Object in keyof typeof PROTOCOL]: Readonly<{ [method: string]: number }>;
}>;

/** An object number of the bridge. */
export type ObjectID = (typeof objectNames)[keyof typeof objectNames];

/** Any value that JSON can carry. */
export type JSONValue = null | boolean | number | string | JSONValue[] | { [key: string]: JSONValue };

// ---------------------------------------------------------------------------------------------
// Errors

/** A failure that a bound service method reported as its own error result. */
export class RuntimeError extends Error {
  constructor(message?: string, options?: ErrorOptions);
  name: "RuntimeError";
}

/** Turns the body of a failure answer (status 422) into the error the caller sees. */
export function errorFromFailure(text: string, contentType?: string | null): Error;

// ---------------------------------------------------------------------------------------------
// Transport

/** Bodies longer than this many characters are sent in chunks. */
export const MAX_SINGLE_BODY_CHARS: number;
/** Size of one chunk of the body's UTF-8 bytes. */
export const CHUNK_BYTES: number;

/** What carries runtime requests to the shell. */
export interface Transport {
  call(objectID: number, method: number, windowName: string, args: JSONValue | undefined): Promise<unknown>;
}

/** A transport that posts with fetch; `endpoint` is where its requests go. */
export interface HttpTransport extends Transport {
  readonly endpoint: string;
}

/** "quarn://localhost/quarn/runtime" when the module came from the shell, else the page's own origin. */
export function defaultRuntimeEndpoint(moduleURL: string | URL | null | undefined, pageURL: string | URL): string;

/** A transport that posts requests to `endpoint`; cross-origin endpoints use credentials "omit". */
export function createHttpTransport(endpoint: string, options?: { credentials?: RequestCredentials }): HttpTransport;

/** Sends requests to the shell's own scheme. */
export const quarnTransport: HttpTransport;

/** Routes every later request to `replacement`; null or undefined restores the default. */
export function setTransport(replacement: Transport | null | undefined): void;

/** The transport in use now. */
export function getTransport(): Transport;

/** One runtime request: object and method numbers, an optional window name and arguments. */
export function runtimeCall(
  objectID: number,
  method: number,
  windowName?: string,
  args?: JSONValue,
): Promise<unknown>;

// ---------------------------------------------------------------------------------------------
// Cancellable promises

export class CancelError extends Error {
  constructor(message?: string, options?: ErrorOptions);
  name: "CancelError";
}

/**
 * A promise with cancel(cause): cancelling rejects it with a CancelError at once and runs the
 * cancel action (for a bound call, asking the shell to cancel it). Promises derived with
 * then/catch/finally are plain promises.
 */
export class CancellablePromise<T> extends Promise<T> {
  constructor(
    executor: (resolve: (value: T | PromiseLike<T>) => void, reject: (reason?: unknown) => void) => void,
    oncancelled?: (cause: unknown) => unknown,
  );
  /** Cancels; settles when the cancel action has finished. */
  cancel(cause?: unknown): Promise<void>;
  /** Cancels this promise when `signal` aborts. */
  cancelOn(signal: AbortSignal): this;
}

// ---------------------------------------------------------------------------------------------
// Call: bound service methods (object 0)

/** Which bound method to call: by qualified name ("main.SecretsService.Get") or by id. */
export type CallOptions =
  | { methodName: string; methodID?: number; args?: JSONValue[] }
  | { methodName?: ""; methodID: number; args?: JSONValue[] };

export interface CallGroup {
  Call<T = unknown>(options: CallOptions): CancellablePromise<T>;
  ByName<T = unknown>(methodName: string, ...args: JSONValue[]): CancellablePromise<T>;
  ByID<T = unknown>(methodID: number, ...args: JSONValue[]): CancellablePromise<T>;
}
export const Call: Readonly<CallGroup>;

// ---------------------------------------------------------------------------------------------
// Application (object 2)

export interface ApplicationGroup {
  /** Makes every window of the application invisible. */
  Hide(): Promise<void>;
  /** Presents every window of the application. */
  Show(): Promise<void>;
  /** Quits the shell. */
  Quit(): Promise<void>;
}
export const Application: Readonly<ApplicationGroup>;

// ---------------------------------------------------------------------------------------------
// Browser (object 9)

export interface BrowserGroup {
  /** Opens an http or https link in the desktop's browser. */
  OpenURL(url: string | URL): Promise<void>;
}
export const Browser: Readonly<BrowserGroup>;

// ---------------------------------------------------------------------------------------------
// Clipboard (object 1)

export interface ClipboardGroup {
  SetText(text: string): Promise<void>;
  /** The clipboard's text; "" when it holds none. */
  Text(): Promise<string>;
}
export const Clipboard: Readonly<ClipboardGroup>;

// ---------------------------------------------------------------------------------------------
// ContextMenu (object 4)

export interface ContextMenuGroup {
  /** Opens the shell's context menu registered under `id` at x, y, handing its items `data`. */
  Open(id: string, x: number, y: number, data?: string): Promise<void>;
}
export const ContextMenu: Readonly<ContextMenuGroup>;

// ---------------------------------------------------------------------------------------------
// Dialogs (object 5)

export interface DialogButton {
  Label?: string;
  IsCancel?: boolean;
  IsDefault?: boolean;
}

export interface MessageDialogOptions {
  Title?: string;
  Message?: string;
  /** Without buttons the dialog shows one "OK" button. */
  Buttons?: DialogButton[];
  /** Image bytes as base64 text. */
  Icon?: string;
  /** Ignored: the method decides the type. */
  DialogType?: number;
  /** Unless true, the dialog is attached to the page's window. */
  Detached?: boolean;
}

export interface FileFilter {
  DisplayName?: string;
  /** Patterns such as "*.png;*.jpg". */
  Pattern?: string;
}

export interface OpenFileDialogOptions {
  CanChooseDirectories?: boolean;
  CanChooseFiles?: boolean;
  CanCreateDirectories?: boolean;
  ShowHiddenFiles?: boolean;
  ResolvesAliases?: boolean;
  AllowsMultipleSelection?: boolean;
  HideExtension?: boolean;
  CanSelectHiddenExtension?: boolean;
  TreatsFilePackagesAsDirectories?: boolean;
  AllowsOtherFileTypes?: boolean;
  Filters?: FileFilter[];
  Title?: string;
  Message?: string;
  ButtonText?: string;
  Directory?: string;
  Detached?: boolean;
}

export interface SaveFileDialogOptions {
  CanCreateDirectories?: boolean;
  ShowHiddenFiles?: boolean;
  CanSelectHiddenExtension?: boolean;
  AllowOtherFileTypes?: boolean;
  HideExtension?: boolean;
  TreatsFilePackagesAsDirectories?: boolean;
  Title?: string;
  Message?: string;
  Directory?: string;
  Filename?: string;
  ButtonText?: string;
  Filters?: FileFilter[];
  Detached?: boolean;
}

export interface DialogsGroup {
  /** Each message dialog answers the label of the button chosen. */
  Info(options?: MessageDialogOptions): Promise<string>;
  Warning(options?: MessageDialogOptions): Promise<string>;
  Error(options?: MessageDialogOptions): Promise<string>;
  Question(options?: MessageDialogOptions): Promise<string>;
  /** The chosen path ("" when cancelled); with AllowsMultipleSelection, the paths (null when cancelled). */
  OpenFile(options: OpenFileDialogOptions & { AllowsMultipleSelection: true }): Promise<string[] | null>;
  OpenFile(options?: OpenFileDialogOptions & { AllowsMultipleSelection?: false }): Promise<string>;
  OpenFile(options?: OpenFileDialogOptions): Promise<string | string[] | null>;
  /** The chosen path; "" when cancelled. */
  SaveFile(options?: SaveFileDialogOptions): Promise<string>;
}
export const Dialogs: Readonly<DialogsGroup>;

// ---------------------------------------------------------------------------------------------
// Screens (object 7)

export interface Rect {
  X: number;
  Y: number;
  Width: number;
  Height: number;
}

export interface Screen {
  ID: string;
  Name: string;
  ScaleFactor: number;
  X: number;
  Y: number;
  Size: { Width: number; Height: number };
  Bounds: Rect;
  PhysicalBounds: Rect;
  WorkArea: Rect;
  PhysicalWorkArea: Rect;
  IsPrimary: boolean;
  Rotation: number;
}

export interface ScreensGroup {
  /** Every screen in the display's order; null when there is none. */
  GetAll(): Promise<Screen[] | null>;
  GetPrimary(): Promise<Screen | null>;
  /** The screen of the application's current window. */
  GetCurrent(): Promise<Screen>;
  GetByID(id: string): Promise<Screen>;
  GetByIndex(index: number): Promise<Screen>;
}
export const Screens: Readonly<ScreensGroup>;

// ---------------------------------------------------------------------------------------------
// System (object 8) and the page's flags

export interface OSInfo {
  ID: string;
  Name: string;
  Version: string;
  Branding: string;
}

export interface EnvironmentInfo {
  OS: string;
  Arch: string;
  Debug: boolean;
  /** From /etc/os-release; null when the machine has none. */
  OSInfo: OSInfo | null;
  /** "gtk4-compiled", "gtk4-runtime", "webkitgtk6-compiled", "webkitgtk6-runtime", "compositor", ... */
  PlatformInfo: { [key: string]: JSONValue };
}

export interface Capabilities {
  HasNativeDrag: boolean;
  GTKVersion: number;
  WebKitVersion: string;
}

export interface SystemGroup {
  IsDarkMode(): Promise<boolean>;
  Environment(): Promise<EnvironmentInfo>;
  Capabilities(): Promise<Capabilities>;
  Flags(): Promise<{ [key: string]: JSONValue }>;
  /** These read the build facts that the shell puts into the page after each load. */
  IsLinux(): boolean;
  IsWindows(): boolean;
  IsMac(): boolean;
  IsAMD64(): boolean;
  IsARM(): boolean;
  IsARM64(): boolean;
  IsDebug(): boolean;
  /** Posts a control message to the shell (see invoke). */
  invoke(message: string): unknown;
}
export const System: Readonly<SystemGroup>;

export interface FlagsGroup {
  /** A flag the shell set for the page; throws a ReferenceError for an unknown key. */
  GetFlag(key: string): JSONValue;
}
export const Flags: Readonly<FlagsGroup>;

// ---------------------------------------------------------------------------------------------
// Platforms without methods on Linux: every call is refused by the shell.

export interface PlatformGroup {
  Call(method: number, args?: JSONValue): Promise<unknown>;
}
export const IOS: Readonly<PlatformGroup>;
export const Android: Readonly<PlatformGroup>;

export const Updater: Readonly<{}>;

// ---------------------------------------------------------------------------------------------
// Create: converters that shape decoded results

export type Converter<T> = (value: any) => T;

export interface CreateGroup {
  Any<T = unknown>(value: T): T;
  ByteSlice(value: string | null | undefined): string;
  Array<T>(element: Converter<T>): Converter<T[]>;
  Map<K extends string, V>(key: Converter<K>, value: Converter<V>): Converter<Record<K, V>>;
  Nullable<T>(element: Converter<T>): Converter<T | null>;
  Struct<T extends object>(fields: { [F in keyof T]?: Converter<T[F]> }): Converter<T>;
}
export const Create: Readonly<CreateGroup>;

// ---------------------------------------------------------------------------------------------
// Window (object 6)

export interface Position {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

/** The element under a file drop, as the page reports it. */
export interface ElementDetails {
  id: string;
  classList: string[];
  attributes: { [name: string]: string };
}

/** A window of the shell. The unnamed one (`Window`) is the page's own window. */
export interface QuarnWindow {
  /** The window with this name. */
  Get(name: string): QuarnWindow;

  Position(): Promise<Position>;
  Center(): Promise<void>;
  Close(): Promise<void>;
  DisableSizeConstraints(): Promise<void>;
  EnableSizeConstraints(): Promise<void>;
  Focus(): Promise<void>;
  ForceReload(): Promise<void>;
  Fullscreen(): Promise<void>;
  GetScreen(): Promise<Screen>;
  GetZoom(): Promise<number>;
  Height(): Promise<number>;
  Hide(): Promise<void>;
  IsFocused(): Promise<boolean>;
  IsFullscreen(): Promise<boolean>;
  IsMaximised(): Promise<boolean>;
  IsMinimised(): Promise<boolean>;
  Maximise(): Promise<void>;
  Minimise(): Promise<void>;
  Name(): Promise<string>;
  OpenDevTools(): Promise<void>;
  RelativePosition(): Promise<Position>;
  Reload(): Promise<void>;
  Resizable(): Promise<boolean>;
  Restore(): Promise<void>;
  SetPosition(x: number, y: number): Promise<void>;
  SetAlwaysOnTop(alwaysOnTop: boolean): Promise<void>;
  /** Channels 0 to 255. */
  SetBackgroundColour(r: number, g: number, b: number, a: number): Promise<void>;
  SetFrameless(frameless: boolean): Promise<void>;
  /** Not available on Linux: the shell refuses it. */
  SetFullscreenButtonEnabled(enabled: boolean): Promise<void>;
  SetMaxSize(width: number, height: number): Promise<void>;
  SetMinSize(width: number, height: number): Promise<void>;
  SetRelativePosition(x: number, y: number): Promise<void>;
  SetResizable(resizable: boolean): Promise<void>;
  SetSize(width: number, height: number): Promise<void>;
  SetTitle(title: string): Promise<void>;
  SetZoom(zoom: number): Promise<void>;
  Show(): Promise<void>;
  Size(): Promise<Size>;
  ToggleFullscreen(): Promise<void>;
  ToggleMaximise(): Promise<void>;
  ToggleFrameless(): Promise<void>;
  UnFullscreen(): Promise<void>;
  UnMaximise(): Promise<void>;
  UnMinimise(): Promise<void>;
  Width(): Promise<number>;
  Zoom(): Promise<void>;
  ZoomIn(): Promise<void>;
  ZoomOut(): Promise<void>;
  ZoomReset(): Promise<void>;
  SnapAssist(): Promise<void>;
  FilesDropped(filenames: string[], x: number, y: number, elementDetails: ElementDetails): Promise<void>;
  Print(): Promise<void>;
  SetScreen(screenID: string): Promise<void>;
}

/** The method numbers of Window, by name. */
export const windowMethodNumbers: Readonly<{ [Name in Exclude<keyof QuarnWindow, "Get">]: number }>;

export const Window: QuarnWindow;

// ---------------------------------------------------------------------------------------------
// Events (object 3)

/** An event as a listener receives it; `sender` names the emitting window when there was one. */
export class QuarnEvent<T = JSONValue> {
  constructor(name: string, data?: T);
  name: string;
  data: T;
  sender?: string;
}

/** What the shell delivers to the page. */
export interface EventDelivery {
  name: string;
  data?: JSONValue;
  sender?: string;
}

/** Removes the listener it was returned for. */
export type Unsubscribe = () => void;

export interface EventsGroup {
  /** Emits to the shell, which delivers it back to every page; answers whether a hook cancelled it. */
  Emit(event: { name: string; data?: JSONValue }): Promise<boolean>;
  Emit(name: string, data?: JSONValue): Promise<boolean>;
  On<T = any>(name: string, callback: (event: QuarnEvent<T>) => void): Unsubscribe;
  Once<T = any>(name: string, callback: (event: QuarnEvent<T>) => void): Unsubscribe;
  OnMultiple<T = any>(name: string, callback: (event: QuarnEvent<T>) => void, maxCallbacks: number): Unsubscribe;
  Off(name: string, ...moreNames: string[]): void;
  OffAll(): void;
  /** Shapes the data of every later delivery of `name`; null removes the converter. */
  RegisterConverter(name: string, converter: Converter<unknown> | null): void;
}
export const Events: Readonly<EventsGroup>;

/** The shell's delivery entry point, also installed as window._quarn.dispatchQuarnEvent. */
export function dispatchQuarnEvent(event: EventDelivery): void;

// ---------------------------------------------------------------------------------------------
// File drops and start-up

/** Reports dropped files to the shell with the element under (x, y). */
export function handlePlatformFileDrop(filenames: string[], x: number, y: number): Promise<void>;

/** Posts a control message to the shell through its "external" message handler. */
export function invoke(message: string): unknown;

/** Settles once start-up is done; true when the shell's custom page script was loaded. */
export const loaded: Promise<boolean>;
