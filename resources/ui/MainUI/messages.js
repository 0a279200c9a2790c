// The raw messages from the application (call names and values), for diagnosing the
// page: the panel is shown only when the application runs in its diagnostic mode. The list
// is kept either way, so a failed page test can report the last messages.
import {$, item} from "./core.js";

// Calls whose values hold a secret (the preferences carry the web-conferencing password):
// named, their values not shown.
const secretCalls = new Set(["setApplicationPreferences"]);

export function showMessage(name, args) {
  const values = secretCalls.has(name) ? "…" : args.map((a) => JSON.stringify(a)).join(", ");
  let text = name + "(" + values + ")";
  if (text.length > 200) text = text.slice(0, 199) + "…";
  const list = $("messages");
  list.append(item(text));
  while (list.children.length > 200) list.firstElementChild.remove();
}

export const messagesHandlers = {
  setIsDiagnosticMode(on) { $("messages-panel").hidden = !Number(on); },
};
