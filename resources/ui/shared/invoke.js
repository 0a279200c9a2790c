// The invoke protocol both interface pages speak with the application: the page's run (its
// token, page id and test script), the text of a call
// (values as one array with the members "0", "1", ...), the reading of the application's
// calls and of its string tables, and the stream of its calls (GET /events, Server-Sent
// Events read with fetch, as an EventSource cannot send the token header).

// ---- The page's run ------------------------------------------------------------------

// The run's token arrives once, in the address's fragment (which no server and no command
// line sees); it is kept for this tab's session and taken out of the address. Every request
// sends it as a header: the host takes it nowhere else.
const fragment = new URLSearchParams(location.hash.slice(1));
if (fragment.get("token")) sessionStorage.setItem("tenarecToken", fragment.get("token"));
// A page test's script name is kept like the token, so that a reload runs it again.
if (fragment.get("test")) sessionStorage.setItem("tenarecTest", fragment.get("test"));
const testScript = sessionStorage.getItem("tenarecTest") || "";
if (location.hash) history.replaceState(null, "", location.pathname + location.search);
const pageId = new URLSearchParams(location.search).get("page") || "";
export const tokenHeaders = {"X-Tenarec-Token": sessionStorage.getItem("tenarecToken") || ""};

// A route of the host for this page (its page id, when it has one) with `params`.
export function address(path, params = {}) {
  const search = new URLSearchParams(params);
  if (pageId) search.set("page", pageId);
  return path + "?" + search.toString();
}

// A page test (test=<name> in the fragment) runs the script the host serves for it; the
// host serves test scripts only when it was started for page tests. Like the page's own
// files, it comes under the path the page came under (…/ui/<movie>/index.html).
export function loadTestScript() {
  if (!/^[A-Za-z0-9_-]+$/.test(testScript)) return;
  const script = document.createElement("script");
  script.type = "module";
  script.src = new URL("../../test/script/" + testScript + ".js", location.href).href;
  document.head.append(script);
}

// ---- The invoke text -----------------------------------------------------------------

// Markup characters as entities; tab, line feed and carriage return as character
// references, since an XML reader turns them into spaces in an attribute (and CR LF into LF
// in text).
function escapeXML(text) {
  return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
      .replace(/"/g, "&quot;").replace(/\t/g, "&#9;").replace(/\n/g, "&#10;")
      .replace(/\r/g, "&#13;");
}

function valueXML(value) {
  if (typeof value === "boolean") return value ? "<true/>" : "<false/>";
  if (typeof value === "number") return "<number>" + String(value) + "</number>";
  if (value === null || value === undefined) return "<null/>";
  if (Array.isArray(value)) {
    return "<array>" + value.map((v, i) =>
        '<property id="' + i + '">' + valueXML(v) + "</property>").join("") + "</array>";
  }
  if (typeof value === "object") {
    return "<object>" + Object.keys(value).map((k) =>
        '<property id="' + escapeXML(k) + '">' + valueXML(value[k]) + "</property>").join("") +
        "</object>";
  }
  return "<string>" + escapeXML(value) + "</string>";
}

// The application reads a call's values as one array with the members "0", "1", ...
export function invokeXML(name, values) {
  const start = '<invoke name="' + escapeXML(name) + '" returntype="xml">';
  if (!values || values.length === 0) return start + "</invoke>";
  return start + "<arguments>" + valueXML(values) + "</arguments></invoke>";
}

function valueOf(element) {
  switch (element.localName) {
    case "number": return Number(element.textContent);
    case "string": return element.textContent;
    case "true": return true;
    case "false": return false;
    case "Boolean": return element.textContent.trim() === "true";
    case "array": {
      const list = [];
      for (const property of element.children) {
        list[Number(property.getAttribute("id"))] =
            property.firstElementChild ? valueOf(property.firstElementChild) : null;
      }
      return list;
    }
    case "object": {
      const record = {};
      for (const property of element.children) {
        record[property.getAttribute("id")] =
            property.firstElementChild ? valueOf(property.firstElementChild) : null;
      }
      return record;
    }
    default: return null;
  }
}

// One call of the application: its name and its values; null for a text that is none.
function parseInvoke(text) {
  const documentXML = new DOMParser().parseFromString(text, "application/xml");
  const invoke = documentXML.documentElement;
  if (!invoke || invoke.localName !== "invoke") return null;
  const args = [];
  const list = invoke.querySelector(":scope > arguments");
  if (list) {
    for (const element of list.children) args.push(valueOf(element));
  }
  return {name: invoke.getAttribute("name"), args};
}

// The entries [key, text] of a string table the application sent
// (<resources><string key="...">text</string>...).
export function resourceTexts(xml) {
  const resources = new DOMParser().parseFromString(String(xml), "application/xml");
  return [...resources.querySelectorAll("string[key]")]
      .map((entry) => [entry.getAttribute("key"), entry.textContent]);
}

// A call's reply that says it failed: the receiver's "failure", or a message text in place
// of "success" (the share dialog's receiver answers a refused call with the reason's text).
export function replyText(reply) {
  const text = new DOMParser().parseFromString(reply, "application/xml").documentElement;
  return text && text.localName === "string" ? text.textContent : "";
}

// Whether `text` is a web address (http or https): only such an address becomes a link or
// is opened; anything else the application sends stays plain text.
export function isWebAddress(text) {
  try {
    return ["https:", "http:"].includes(new URL(text).protocol);
  } catch (error) {
    return false;
  }
}

// Reads the application's calls from `url` until the stream ends, handing each to `handle`;
// `connected` runs once the stream is this page's (calls the application makes from then on
// come here, not to an older connection of the page); `handled` gets each call's number once
// it has been handed on. Resolves with "" when the application ended the stream, else with
// the failure's text.
export async function followEvents(url, headers, signal, handle, connected = () => {},
                                   handled = () => {}) {
  try {
    const response = await fetch(url, {headers, cache: "no-store", signal});
    if (!response.ok) throw new Error("HTTP " + response.status);
    connected();
    const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
    let pending = "";
    for (;;) {
      const {value, done} = await reader.read();
      if (done) break;
      pending += value;
      for (let end = pending.indexOf("\n\n"); end >= 0; end = pending.indexOf("\n\n")) {
        const lines = pending.slice(0, end).split("\n");
        pending = pending.slice(end + 2);
        const data = lines.filter((line) => line.startsWith("data:"))
            .map((line) => line.slice(line.startsWith("data: ") ? 6 : 5)).join("\n");
        const message = parseInvoke(data);
        if (message) handle(message);
        const number = lines.find((line) => line.startsWith("id:"));
        if (number) handled(Number(number.slice(3).trim()));
      }
    }
  } catch (error) {
    if (!signal.aborted) return error.message || String(error);
  }
  return "";
}
