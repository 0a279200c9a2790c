// The share dialog's page: signs in to the video site, uploads the published video with a
// title, waits for 100 % and the success text, reports, and once the test has kept what the
// page shows (share_go.js is served), closes the dialog as a person does.
import {byId, report, waitFor} from "./harness.js";

const leaks = () => (/kQVTN|kYt|kSS|kVimeo|On[A-Z]\w+|readyAfter|startYtLogin|StartUpload/
    .test(document.body.innerText) ? "found" : "none");

async function steps() {
  const user = await waitFor("the sign-in form", () => !byId("yt-login").hidden &&
                                                       !byId("yt-login-button").disabled && byId("yt-user"));
  const heading = byId("heading").textContent;
  const categories = [...byId("video-category").options].map((option) => option.value).join("|");
  user.value = "dana";
  byId("yt-password").value = "s3cret";
  byId("yt-login-button").click();
  await waitFor("the upload form", () => !byId("upload-form").hidden && !byId("upload").disabled);
  byId("video-title").value = "Our talk";
  byId("video-tags").value = "talk, demo";
  byId("upload").click();
  await waitFor("the upload's result", () => !byId("result").hidden);
  return {dialogHeading: heading, categories, dialogPercent: byId("upload-percent").textContent,
          dialogResult: byId("result-heading").textContent,
          dialogLink: byId("result-link").textContent, dialogLeaks: leaks(), dialogError: ""};
}

(async () => {
  try {
    await report(await steps());
  } catch (error) {
    const errors = [...byId("errors").children].map((li) => li.textContent).join(" | ");
    await report({dialogError: error.message + " / " + errors});
  }
  for (;;) {
    const response = await fetch("/test/script/share_go.js", {cache: "no-store"});
    if (response.ok) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  byId("close-dialog").click();
})();
