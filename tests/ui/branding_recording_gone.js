// Switches the theme's clips off, closes the project and opens it again; once the camera's
// recording has gone behind the application's back (the test moves it away when the page
// says the project is open again), switches the clips on: the application refuses in words
// naming the file, the switch shows them off, and the preview plays on. The close's answer
// reaches the page only after the project is open again, as on a busy machine where the
// person clicks the recent project as soon as the player stops: the page keeps the project.
import {byId, click, openFirstRecentProject, report, run, seekTo, shownErrors, waitFor,
        whenAnswered} from "./harness.js";

async function switchClips() {
  await waitFor("the branding switch", () => !byId("branding-clips").disabled);
  const answered = whenAnswered("OnBrandingVideoChanged");
  byId("branding-clips").click();
  return answered;
}

// Holds back the answer to the next `name` call until the returned function is called.
function holdAnswer(name) {
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  const original = window.fetch;
  window.fetch = async (...args) => {
    const body = args[1] && args[1].body;
    if (typeof body !== "string" || !body.startsWith('<invoke name="' + name + '"')) {
      return original(...args);
    }
    window.fetch = original;
    const response = await original(...args);
    await released;
    return response;
  };
  return release;
}

run(async () => {
  await openFirstRecentProject();
  const offReply = await switchClips();
  await waitFor("the length without the clips", () => byId("duration").textContent === "0:06.000");
  const releaseClose = holdAnswer("OnCloseProject");
  const closeFollowed = new Promise((resolve) => {
    document.addEventListener("call-answered", function answered(event) {
      if (event.detail.name !== "OnCloseProject") return;
      document.removeEventListener("call-answered", answered);
      // The close button's own step after the answer runs before this.
      setTimeout(resolve, 0);
    });
  });
  await click("project-close");
  await waitFor("the editor to stop", () => byId("play").disabled);
  const reopenedName = await openFirstRecentProject();
  releaseClose();
  await closeFollowed;
  await report({reopened: "true", reopenedName, nameAfterLateClose: byId("project-name").textContent});

  const onReply = await switchClips();
  // On one line: a report's value ends at a line break.
  const refusal = await waitFor("the refusal shown", () =>
      shownErrors().includes("presenter_video1") && shownErrors().replace(/\s+/g, " "));
  await waitFor("the switch off again", () => !byId("branding-clips").checked);
  return {offReply, onReply, refusal, clipsAfter: String(byId("branding-clips").checked),
          durationAfter: byId("duration").textContent, seeked: await seekTo(3000, "0:03.000")};
});
