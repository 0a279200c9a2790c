// The page's panels stand side by side in its main area, none inside another: reports each
// panel's parent and the panels the main area holds, in order, once the page is up.
import {run, waitFor} from "./harness.js";

run(async () => {
  await waitFor("a recent project", () => document.querySelector("button.recent"));
  const sections = [...document.querySelectorAll("section")];
  return {
    nested: sections.filter((s) => s.parentElement.localName !== "main")
        .map((s) => s.id + " in " + (s.parentElement.closest("section") || s.parentElement).id)
        .join(", "),
    panels: [...document.querySelector("main").children].filter((e) => e.localName === "section")
        .map((s) => s.id).join(" "),
  };
});
