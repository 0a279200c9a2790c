// Reloads the page several times while another process floods the host, and reports for
// each load how many of the page's own files arrived whole and how many buttons came up
// enabled, beside the same for the first load. A load whose main module never arrives runs
// no script at all: the test sees no report.
import {report, waitFor} from "./harness.js";

const kLoads = 5;
const key = "reloadUnderFlood";

// The page's files this load fetched and got whole (the document itself included).
function filesLoaded() {
  const whole = (entry) => (entry.responseStatus === undefined || entry.responseStatus === 200) &&
      entry.decodedBodySize > 0;
  const names = new Set(performance.getEntriesByType("resource")
      .filter((entry) => entry.name.includes("/ui/") && whole(entry))
      .map((entry) => new URL(entry.name).pathname));
  const document = performance.getEntriesByType("navigation")[0];
  return names.size + (document && whole(document) ? 1 : 0);
}

const stylesApplied = () => {
  try {
    return [...document.styleSheets].every((sheet) => sheet.cssRules.length > 0);
  } catch (error) {
    return false;
  }
};

(async () => {
  const loads = JSON.parse(sessionStorage.getItem(key) || "[]");
  try {
    // Up once the application's start-up data has listed the recent project.
    await waitFor("the recent project", () => document.querySelector("button.recent"), 60000);
    await waitFor("the page's files", () => performance.getEntriesByType("resource")
        .filter((entry) => entry.name.includes("/ui/")).every((entry) => entry.responseEnd > 0));
    const buttons = [...document.querySelectorAll("button")];
    loads.push({files: filesLoaded(), styled: stylesApplied(),
                buttons: buttons.length, enabled: buttons.filter((b) => !b.disabled).length});
  } catch (error) {
    loads.push({error: error.message});
  }
  sessionStorage.setItem(key, JSON.stringify(loads));
  if (loads.length === 1) {
    // The test starts the flood once this is in, and holds the application until it runs.
    await report({firstLoad: JSON.stringify(loads[0])});
  }
  if (loads.length < kLoads) {
    location.reload();
    return;
  }
  await report({loads: JSON.stringify(loads)});
})();
