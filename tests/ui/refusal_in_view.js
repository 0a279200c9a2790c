// Two refusals where a person pressed something far down the page, the page scrolled there:
// a rename to a name with a slash, then a branding "picture" that is a text file. Reports
// whether each refusal's words show in the window's view, the notices and the error panel
// newest first, and what a dismissed notice leaves.
import {byId, click, openFirstRecentProject, run, screenshot, waitFor} from "./harness.js";
import {chooseBrandingIcon, whenCallDone} from "./settings_common.js";

const noticeTexts = () =>
  [...document.querySelectorAll("#notices .error-notice-text")].map((text) => text.textContent);
const panelTexts = () => [...byId("errors").children].map((li) => li.textContent);

// Whether an element that says `text` shows whole inside the window as it is scrolled.
function shownInView(text) {
  return [...document.querySelectorAll("body *")].some((element) => {
    if (element.children.length > 0 || element.textContent !== text) return false;
    const box = element.getBoundingClientRect();
    return box.height > 0 && box.top >= 0 && box.left >= 0 &&
           box.bottom <= window.innerHeight && box.right <= window.innerWidth;
  });
}

run(async () => {
  await openFirstRecentProject();
  const name = byId("project-new-name");
  name.scrollIntoView({block: "center"});
  name.value = "Talk/with slash";
  name.dispatchEvent(new Event("input"));
  const renamed = whenCallDone("OnRenameProject");
  await click("project-rename");
  const renameAnswer = await renamed;
  const renameWords = await waitFor("the rename's refusal", () => panelTexts()[0]);
  const scrolledTo = Math.round(window.scrollY);
  const renameInView = shownInView(renameWords);
  await screenshot("refusal-in-view");

  byId("branding-icon").scrollIntoView({block: "center"});
  const iconTaken = whenCallDone("OnBrandingIconChanged");
  await chooseBrandingIcon("Logos", "fake.png");
  const iconAnswer = await iconTaken;
  await waitFor("the icon's refusal", () => panelTexts().length >= 2);
  const iconWords = panelTexts()[0];
  const iconInView = shownInView(iconWords);
  const notices = noticeTexts().join(" | ");
  const panel = panelTexts().join(" | ");
  await screenshot("refusals-newest-first");

  const dismiss = document.querySelector("#notices .error-notice-dismiss");
  if (dismiss) dismiss.click();
  return {renameAnswer, iconAnswer, scrolledTo, renameInView, iconInView, notices, panel,
          noticesAfterDismiss: noticeTexts().join(" | "),
          panelAfterDismiss: panelTexts().join(" | ")};
});
