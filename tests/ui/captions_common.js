// Shared steps of the captions panel's page tests.
import {byId, waitFor} from "./harness.js";

// The captions listed on the page, "start|length|text" each, joined by " ; ".
export function listedCaptions() {
  return [...document.querySelectorAll("#caption-list .caption-entry")].map((li) =>
      li.querySelector(".caption-start").value + "|" + li.querySelector(".caption-duration").value +
      "|" + li.querySelector(".caption-text").value).join(" ; ");
}

// Types into a field as a person does.
export function type(element, value) {
  element.value = value;
  element.dispatchEvent(new Event("input"));
  element.dispatchEvent(new Event("change"));
}

export const notice = () => byId("captions-notice").textContent;

export function waitForNotice(text) {
  return waitFor("the captions notice '" + text + "'", () => notice() === text);
}

// The speech-to-text run's last word, once it has ended.
export const sttEnded = () => {
  const text = byId("stt-state").textContent;
  return text && !text.startsWith("Recognising the speech") ? text : "";
};

// Adds "MY OWN CAPTION" by hand at `start` s (shown as `shown`) for `length` s, then makes
// captions from the speech and answers the page's question with the button named `choice`.
// What the page showed: the question's buttons ("" when it asked nothing), what the run said
// at its end and the captions listed then.
export async function typedThenSpeech(choice, start = "0.2", length = "1", shown = "0:00.200") {
  await waitFor("the captions panel", () => !byId("caption-add").disabled);
  type(byId("caption-new-start"), start);
  type(byId("caption-new-duration"), length);
  type(byId("caption-new-text"), "MY OWN CAPTION");
  byId("caption-add").click();
  await waitForNotice("Caption added at " + shown + ".");
  byId("stt-run").click();
  const dialog = byId("stt-confirm");
  await waitFor("the question or the run", () => (dialog && dialog.open) ||
                byId("stt-state").textContent);
  let buttons = "";
  if (dialog && dialog.open) {
    const shown = [...dialog.querySelectorAll("button")];
    buttons = shown.map((button) => button.textContent).join(" | ");
    shown.find((button) => button.textContent === choice).click();
  }
  await waitFor("the run to start", () => byId("stt-state").textContent);
  const ended = await waitFor("the run's end", sttEnded);
  // The list settles once the application's captions are in; the SubRip save waits for it.
  await waitFor("the controls back", () => !byId("stt-run").disabled);
  return {buttons, ended, listed: listedCaptions()};
}

// Saves the SubRip file and gives what the captions panel then says.
export async function saveSubRip() {
  byId("captions-notice").textContent = "";
  byId("subrip-save").click();
  return waitFor("the SubRip file's notice", notice);
}
