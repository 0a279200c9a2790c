// Tries what the page and the application refuse — an empty title, a title running past the
// project's end, a title starting after it, two overlapping titles, a lower third without a
// name, and an entry the application itself refuses (the same title twice, sent as a page
// that raced the lists would) — then deletes the one title made. Reports the sentence each
// refusal showed and the lists after them.
import {byId, click, openFirstRecentProject, protocolTextShown, run, seekTo,
        waitFor} from "./harness.js";
import {call, state} from "../../ui/MainUI/main.js";
import {errorCount, errorsAfter, listText, type} from "./texts_common.js";

// Clicks `id` and gives what the error panel gained: the sentences `count` more lines say.
async function refusedBy(id, count = 1) {
  const before = errorCount();
  await click(id);
  await waitFor("the refusal of " + id, () => errorCount() >= before + count);
  return errorsAfter(before);
}

run(async () => {
  await openFirstRecentProject();
  await seekTo(2000, "0:02.000");
  type("title-text", "   ");
  const empty = await refusedBy("title-add");

  type("title-text", "HELLO");
  await click("title-add");
  await waitFor("the title in the list", () => listText("title-list").includes("HELLO"));
  type("title-end", "25");
  const pastTheEnd = await refusedBy("title-change");
  type("title-start", "24");
  type("title-end", "25");
  const afterTheEnd = await refusedBy("title-change");

  await seekTo(3000, "0:03.000");
  const overlap = await refusedBy("title-add");

  type("lower-third-role", "SPEAKER");
  const noName = await refusedBy("lower-third-add");

  // The application's own refusal: an entry with the start and length of one it holds.
  const before = errorCount();
  const answered = await call("OnTitleTextEntryAdd", 2000, 3000, "AGAIN", 5);
  await waitFor("the application's reason", () => errorCount() >= before + 1);
  const coreRefusal = errorsAfter(before);
  const titlesAfterRefusals = JSON.stringify(state.entries.titles);
  const leaked = protocolTextShown();

  // The one title is still there: chosen in the list and deleted.
  byId("title-list").querySelector("button").click();
  await click("title-delete");
  await waitFor("the title list to empty", () => !byId("title-empty").hidden);
  return {empty, pastTheEnd, afterTheEnd, overlap, noName, answered, coreRefusal,
          titlesAfterRefusals, leaked, titlesAfterDelete: JSON.stringify(state.entries.titles),
          changeDisabled: byId("title-change").disabled};
});
