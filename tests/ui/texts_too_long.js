// Texts longer than a frame draws, as a person pastes them into the page's fields: the title's,
// a lower third's and a new caption's fields stop at the longest text a frame draws; a title
// of that length is added, listed and drawn; a longer text put into a field another way is
// refused in words before any call. Then publishes. Reports the fields' lengths, the
// refusals and the lists.
import {byId, click, openFirstRecentProject, protocolTextShown, run, seekTo,
        waitFor, waitForPublishing} from "./harness.js";
import {state} from "../../ui/MainUI/main.js";
import {errorCount, errorsAfter, listText, type} from "./texts_common.js";

// The text is the title's word, then the widest characters: each is counted at the font's
// full size, so a title this long is far wider than the picture.
const longText = (length) => "LONG " + "\u3042".repeat(length - 5);

// Pastes `text` into the field as a person does (the browser's own insertion, which keeps to
// the field's length limit) and gives the length the field then holds.
function paste(id, text) {
  const field = byId(id);
  field.focus();
  field.select();
  document.execCommand("insertText", false, text);
  return field.value.length;
}

run(async () => {
  await openFirstRecentProject();
  // The limit comes with the application's preferences.
  await waitFor("the fields' limit", () => byId("title-text").maxLength > 0);
  const limit = byId("title-text").maxLength;
  const errorsBefore = errorCount();
  await seekTo(500, "0:00.500");

  const titleTyped = paste("title-text", longText(limit + 200));
  const nameTyped = paste("lower-third-name", longText(limit + 1));
  const roleTyped = paste("lower-third-role", longText(limit + 1));
  await waitFor("the caption field", () => !byId("caption-new-text").disabled);
  const captionTyped = paste("caption-new-text", longText(limit + 1));
  byId("caption-new-text").value = "";

  // At the top left, where its first word is seen.
  type("title-position", "1");
  const frameBefore = Number(byId("preview").dataset.frame || 0);
  await click("title-add");
  await waitFor("the long title in the list", () => state.entries.titles.length === 1);
  await waitFor("the preview redrawn", () => Number(byId("preview").dataset.frame || 0) > frameBefore);
  const listedLength = state.entries.titles[0].text.length;
  const addedErrors = errorsAfter(errorsBefore);

  // Longer than the limit by another way than typing: refused in words, nothing sent.
  type("title-text", longText(limit + 1));
  const before = errorCount();
  await click("title-change");
  await waitFor("the refusal", () => errorCount() > before);
  const refusal = errorsAfter(before);
  const titleAfterRefusal = state.entries.titles.map((t) => t.text.length).join(",");

  await click("publish-local");
  await waitFor("publishing to start", () => state.publishing);
  await waitForPublishing(() => !state.publishing);
  return {limit, titleTyped, nameTyped, roleTyped, captionTyped, listedLength,
          list: listText("title-list").slice(0, 40), refusal, titleAfterRefusal, addedErrors,
          publishState: byId("publish-state").textContent,
          finalErrors: errorsAfter(before + 1), leaked: protocolTextShown()};
});
