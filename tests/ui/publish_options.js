// Publishes the recent project at Low quality into a folder chosen in the folder dialog,
// watches the bar, opens the folder (nothing here opens folders) and makes the slide deck.
// Reports twice: once published (the page's path, what the folder's button said), then
// with the deck's path.
import {buttonIn, byId, click, openFirstRecentProject, protocolTextShown, report, run, shownErrors,
  waitFor, waitForPublishing, whenAnswered} from "./harness.js";


run(async () => {
  await openFirstRecentProject();
  const quality = byId("publish-quality");
  const qualityTitle = quality.title;
  const qualityBefore = quality.value;
  const lowLabel = [...quality.options].find((option) => option.value === "0").textContent;
  quality.value = "0";
  const answered = whenAnswered("OnPublishQualityChanged");
  quality.dispatchEvent(new Event("change"));
  const qualityReply = await answered;

  await click("publish-folder");
  await waitFor("the dialog", () => byId("picker").open && buttonIn("picker-places", "Home"));
  buttonIn("picker-places", "Home").click();
  const target = await waitFor("the other folder", () => buttonIn("picker-entries", "Elsewhere"));
  target.dispatchEvent(new MouseEvent("dblclick", {bubbles: true}));
  await waitFor("the other folder opened",
                () => byId("picker-folder").textContent.endsWith("/Elsewhere"));
  byId("picker-ok").click();
  await waitFor("the folder shown", () => byId("publish-folder-path").textContent.endsWith("/Elsewhere"));

  await click("publish-local");
  await waitForPublishing(() => byId("publish-state").textContent === "Published.");
  const file = await waitFor("the video's path", () => byId("publish-file").textContent);
  const snapshotShown = await waitFor("the snapshot", () => !byId("publish-snapshot").hidden &&
      byId("publish-snapshot").complete && byId("publish-snapshot").naturalWidth > 0 &&
      byId("publish-snapshot").naturalWidth + "x" + byId("publish-snapshot").naturalHeight);

  await click("publish-open");
  const openState = await waitFor("the folder's answer",
                                  () => byId("publish-open-state").textContent);
  await report({qualityReply, qualityTitle, qualityBefore, lowLabel, file, openState, snapshotShown,
                errors: shownErrors(),
                percent: byId("publish-percent").textContent,
                fileStillShown: byId("publish-file").textContent, leaksPublished: protocolTextShown()});

  await click("publish-deck");
  const deck = await waitFor("the deck's path", () => byId("publish-deck-file").textContent);
  return {deck, deckState: byId("publish-deck-state").textContent, leaksDeck: protocolTextShown()};
});
