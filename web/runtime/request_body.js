/*
 * Request-body guard of the ruvo shell, injected at document start into every frame.
 *
 * The web engine hands bodies of requests on the shell's "quarn" scheme to the shell as raw bytes
 * only when the body already is bytes or text. A Blob (a File included) or a FormData body does
 * not arrive as bytes, and a FormData holding a File even crashes the engine while the shell reads
 * the body. So every way a page can send such a body to a quarn: address is covered here, turning
 * the body into plain bytes first:
 *   - fetch(input, {body}) with a Blob or FormData body;
 *   - fetch(request) where the Request itself carries a body;
 *   - XMLHttpRequest.prototype.send with a Blob or FormData body;
 *   - navigator.sendBeacon with a Blob or FormData body (refused: it cannot wait for the bytes);
 *   - a multipart form submission holding files (refused for the same reason).
 * Requests to any other scheme are left exactly as they are.
 */
(function () {
  "use strict";

  const page = globalThis;
  if (page.__quarnLinuxBlobBodyFetchShim) return;
  page.__quarnLinuxBlobBodyFetchShim = true;

  // Tags instead of instanceof, so that objects made in another frame are recognised too.
  function tagOf(value) {
    return Object.prototype.toString.call(value);
  }
  function isBlob(value) {
    const tag = tagOf(value);
    return tag === "[object Blob]" || tag === "[object File]";
  }
  function isFormData(value) {
    return tagOf(value) === "[object FormData]";
  }
  function isRequest(value) {
    return tagOf(value) === "[object Request]";
  }

  function baseURL() {
    return (page.document && page.document.baseURI) || page.location.href;
  }

  // Nearly every request names its address as a plain string starting with its scheme, and
  // parsing each one against the document's base address would cost more than the guard is worth.
  // Two shapes are settled by their first characters alone, as the URL parser would settle them:
  //   - "quarn://" and a host of letters, digits, dots and hyphens: the shell's scheme, and an
  //     address the parser always accepts, whatever path, query or fragment follows;
  //   - a letter, then letters, digits, "+", "-" or "." up to a colon: that is the scheme, since the
  //     parser only skips leading spaces and controls, drops tabs and line breaks and lower-cases
  //     the scheme, and none of that can touch such a start. Any scheme but quarn is not the shell.
  // Everything else (" quarn:", "QUARN:", "qu\tarn:", relative addresses, ports, odd hosts) is
  // parsed in full: a wrong "no" here would let a Blob body through to the engine.
  const PLAIN_SHELL_ADDRESS = /^quarn:\/\/[A-Za-z0-9.-]+(?:[/?#]|$)/;
  const PLAIN_SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;
  const QUARN_SCHEME = /^quarn:/i;

  function targetsShell(address) {
    if (typeof address === "string") {
      if (PLAIN_SHELL_ADDRESS.test(address)) return true;
      if (PLAIN_SCHEME.test(address) && !QUARN_SCHEME.test(address)) return false;
    }
    try {
      return new URL(String(address), baseURL()).protocol === "quarn:";
    } catch (error) {
      return false;
    }
  }

  // Line breaks in form names and values travel as CRLF, as in any multipart form submission.
  function crlf(text) {
    return String(text).replace(/\r\n|\r|\n/g, "\r\n");
  }
  // Quotes and line breaks inside a quoted header parameter are percent-escaped.
  function quoted(text) {
    return '"' + text.replace(/"/g, "%22").replace(/\r/g, "%0D").replace(/\n/g, "%0A") + '"';
  }

  function randomBoundary() {
    const bytes = page.crypto.getRandomValues(new Uint8Array(16));
    let hex = "";
    for (const b of bytes) hex += b.toString(16).padStart(2, "0");
    return "----QuarnFormBoundary" + hex;
  }

  // Multipart encoding written out by hand: the engine's own (new Response(formData)) cannot read
  // the File entries of a page's FormData and fails with "Unable to read form data blob".
  async function encodeMultipart(form) {
    const boundary = randomBoundary();
    const encoder = new TextEncoder();
    const parts = [];
    for (const [name, value] of form) {
      let head = "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quoted(crlf(name));
      if (isBlob(value)) {
        const filename = typeof value.name === "string" ? value.name : "blob";
        head += "; filename=" + quoted(filename) + "\r\nContent-Type: " + (value.type || "application/octet-stream");
        parts.push(encoder.encode(head + "\r\n\r\n"), new Uint8Array(await value.arrayBuffer()), encoder.encode("\r\n"));
      } else {
        parts.push(encoder.encode(head + "\r\n\r\n" + crlf(value) + "\r\n"));
      }
    }
    parts.push(encoder.encode("--" + boundary + "--\r\n"));
    const bytes = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
    let offset = 0;
    for (const part of parts) {
      bytes.set(part, offset);
      offset += part.length;
    }
    return { bytes: bytes.buffer, contentType: "multipart/form-data; boundary=" + boundary };
  }

  // The bytes of a Blob or FormData body and the content type it would have been sent with.
  async function encodeBody(body) {
    if (isFormData(body)) return encodeMultipart(body);
    return { bytes: await body.arrayBuffer(), contentType: body.type || "" };
  }

  // ---------------------------------------------------------------------------------------------
  // fetch

  const pageFetch = page.fetch;
  if (typeof pageFetch === "function") {
    const callFetch = (...args) => pageFetch.apply(page, args);

    const headersFor = (input, init) => {
      if (init && Object.prototype.hasOwnProperty.call(init, "headers")) return new Headers(init.headers);
      if (isRequest(input)) return new Headers(input.headers);
      return new Headers();
    };

    // The body replaced by its bytes, sent once they are read.
    const fetchWithBytes = async (input, init, body) => {
      const headers = headersFor(input, init);
      const { bytes, contentType } = await encodeBody(body);
      if (contentType && !headers.has("Content-Type")) headers.set("Content-Type", contentType);
      return callFetch(input, Object.assign({}, init, { body: bytes, headers }));
    };
    const fetchRequestBytes = async (request, init) => {
      const bytes = await request.clone().arrayBuffer();
      return callFetch(new Request(request, Object.assign({}, init, { body: bytes })));
    };
    // A failure inside the wrapper reaches the page as a rejected promise, as fetch's own do.
    const rejected = async (error) => {
      throw error;
    };

    // Not an async function: a request that needs no conversion, which is nearly every one, gets
    // the engine's own promise back, with no promise layer of the wrapper's around it.
    page.fetch = function fetch(input, init) {
      try {
        const address = isRequest(input) ? input.url : input;
        if (!targetsShell(address)) return callFetch(...arguments);

        const body = init != null && "body" in init ? init.body : undefined;
        if (isBlob(body) || isFormData(body)) return fetchWithBytes(input, init, body);
        // A Request's own body is used whenever init gives none (undefined or null alike).
        if (body == null && isRequest(input) && input.body) return fetchRequestBytes(input, init);
        return callFetch(...arguments);
      } catch (error) {
        return rejected(error);
      }
    };
  }

  // ---------------------------------------------------------------------------------------------
  // XMLHttpRequest

  const XHR = page.XMLHttpRequest;
  if (typeof XHR === "function") {
    const proto = XHR.prototype;
    const open = proto.open;
    const send = proto.send;
    const abort = proto.abort;
    const setRequestHeader = proto.setRequestHeader;
    // Per request since its last open(): where it goes and what the page has set on it.
    const states = new WeakMap();

    proto.open = function (method, url, async) {
      states.set(this, {
        toShell: targetsShell(url),
        synchronous: arguments.length > 2 && !async,
        contentTypeSet: false,
        aborted: false,
      });
      return open.apply(this, arguments);
    };

    proto.setRequestHeader = function (name, value) {
      const state = states.get(this);
      if (state && String(name).toLowerCase() === "content-type") state.contentTypeSet = true;
      return setRequestHeader.apply(this, arguments);
    };

    proto.abort = function () {
      const state = states.get(this);
      if (state) state.aborted = true;
      return abort.apply(this, arguments);
    };

    proto.send = function (body) {
      const state = states.get(this);
      if (!state || !state.toShell || !(isBlob(body) || isFormData(body))) return send.apply(this, arguments);
      if (state.synchronous) {
        throw new DOMException(
          "a Blob or FormData body cannot be sent synchronously to a quarn: address",
          "NotSupportedError",
        );
      }
      const xhr = this;
      encodeBody(body).then(
        ({ bytes, contentType }) => {
          // Dropped when the page aborted or reopened the request while the bytes were read.
          if (states.get(xhr) !== state || state.aborted) return;
          if (contentType && !state.contentTypeSet) setRequestHeader.call(xhr, "Content-Type", contentType);
          send.call(xhr, bytes);
        },
        (error) => {
          console.error("quarn: could not read the request body:", error);
          if (states.get(xhr) !== state || state.aborted) return;
          xhr.dispatchEvent(new ProgressEvent("error"));
          xhr.dispatchEvent(new ProgressEvent("loadend"));
        },
      );
    };
  }

  // ---------------------------------------------------------------------------------------------
  // navigator.sendBeacon: it answers at once whether the data was queued, so it cannot wait for
  // the bytes of a Blob; such beacons to the shell are refused.

  const nav = page.navigator;
  if (nav && typeof nav.sendBeacon === "function") {
    const sendBeacon = nav.sendBeacon;
    nav.sendBeacon = function (url, data) {
      if (targetsShell(url) && (isBlob(data) || isFormData(data))) {
        console.error("quarn: sendBeacon with a Blob or FormData body to a quarn: address is not supported");
        return false;
      }
      return sendBeacon.apply(nav, arguments);
    };
  }

  // ---------------------------------------------------------------------------------------------
  // Form submissions: a multipart form that holds files, posted to the shell, is stopped.

  function submitsFilesToShell(form, submitter) {
    const action = (submitter && submitter.getAttribute("formaction")) || form.action;
    const method = ((submitter && submitter.getAttribute("formmethod")) || form.method || "").toLowerCase();
    const enctype = ((submitter && submitter.getAttribute("formenctype")) || form.enctype || "").toLowerCase();
    // Only multipart submissions carry file contents; the others send file names as text.
    if (method !== "post" || enctype !== "multipart/form-data" || !targetsShell(action)) return false;
    let entries;
    try {
      entries = new FormData(form, submitter || undefined);
    } catch (error) {
      entries = new FormData(form);
    }
    for (const [, value] of entries) if (isBlob(value)) return true;
    return false;
  }

  const Form = page.HTMLFormElement;
  if (typeof Form === "function" && typeof page.addEventListener === "function") {
    const refuse = () =>
      console.error("quarn: a form with files cannot be posted to a quarn: address; use fetch instead");

    page.addEventListener(
      "submit",
      (event) => {
        if (submitsFilesToShell(event.target, event.submitter)) {
          event.preventDefault();
          refuse();
        }
      },
      true,
    );

    // form.submit() fires no submit event, so it is checked here.
    const submit = Form.prototype.submit;
    Form.prototype.submit = function () {
      if (submitsFilesToShell(this, null)) return refuse();
      return submit.apply(this, arguments);
    };
  }
})();
