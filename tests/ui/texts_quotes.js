// A title and a lower third typed with double quotes, beside a lower third stored with
// apostrophes: the lists the page shows once they are added, after a reload of the page and
// after a rename of the project (which opens it again from its folder).
import {acrossReload, byId, click, openFirstRecentProject, run, seekTo, waitFor}
    from "./harness.js";
import {listText, type} from "./texts_common.js";

const lists = () => ({titles: listText("title-list"), lowerThirds: listText("lower-third-list")});

run(async () => {
  const added = await acrossReload("textsQuotes", async () => {
    await openFirstRecentProject();
    await seekTo(500, "0:00.500");
    type("title-text", 'Say "hi"');
    await click("title-add");
    await waitFor("the title in the list", () => listText("title-list").includes("hi"));
    await seekTo(14000, "0:14.000");
    type("lower-third-name", 'Dr "Q"');
    type("lower-third-role", 'The "best" coder');
    await click("lower-third-add");
    await waitFor("the lower third in the list", () => listText("lower-third-list").includes("Q"));
    return lists();
  });
  await waitFor("the project on the reloaded page", () => !byId("play").disabled &&
                listText("title-list") !== "");
  const reloaded = lists();

  const name = byId("project-new-name");
  name.value = "Quoted texts";
  name.dispatchEvent(new Event("input"));
  await click("project-rename");
  await waitFor("the new name", () => byId("project-name").textContent === "Quoted texts");
  await waitFor("the project to be ready again", () => !byId("play").disabled &&
                listText("title-list") !== "");
  const renamed = lists();
  return {addedTitles: added.titles, addedLowerThirds: added.lowerThirds,
          reloadedTitles: reloaded.titles, reloadedLowerThirds: reloaded.lowerThirds,
          renamedTitles: renamed.titles, renamedLowerThirds: renamed.lowerThirds};
});
