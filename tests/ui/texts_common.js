// Steps the titles-and-lower-thirds scripts share: typing into the page's fields as a person
// does, the lists the page shows and the last sentence in its error panel.
import {byId, errorsOldestFirst} from "./harness.js";

export function type(id, text) {
  const field = byId(id);
  field.value = text;
  field.dispatchEvent(new Event("input"));
  field.dispatchEvent(new Event("change"));
}

export const listText = (id) => [...byId(id).children].map((li) => li.textContent).join(" | ");

export const errorCount = () => byId("errors").children.length;
// The sentences the error panel gained after its first `count`, on one line.
export const errorsAfter = (count) => errorsOldestFirst().slice(count)
    .map((li) => li.textContent.replace(/\s+/g, " ").trim()).join(" | ");
