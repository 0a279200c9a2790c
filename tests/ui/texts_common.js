// Steps the titles-and-lower-thirds scripts share: typing into the page's fields as a person
// does, the lists the page shows, the last sentence in its error panel, and the page's visible
// text checked for keys and call names.
import {byId} from "./harness.js";

export function type(id, text) {
  const field = byId(id);
  field.value = text;
  field.dispatchEvent(new Event("input"));
  field.dispatchEvent(new Event("change"));
}

export const listText = (id) => [...byId(id).children].map((li) => li.textContent).join(" | ");

export const errorCount = () => byId("errors").children.length;
// The sentences the error panel gained after its first `count`, on one line.
export const errorsAfter = (count) => [...byId("errors").children].slice(count)
    .map((li) => li.textContent.replace(/\s+/g, " ").trim()).join(" | ");

// Application keys and the interface's call names found in what the page shows (the raw
// messages panel aside: it is a diagnostic view).
export function leakedNames() {
  const panel = byId("messages-panel");
  const wasHidden = panel ? panel.hidden : true;
  if (panel) panel.hidden = true;
  const text = document.body.innerText;
  if (panel) panel.hidden = wasHidden;
  return (text.match(/kQV\w*|\bOn[A-Z]\w*/g) || []).join(",");
}
