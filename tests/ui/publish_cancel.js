// Publishes a long project, waits until the bar shows the time left (the pace is known),
// and cancels: the bar goes back to nothing.
import {byId, click, openFirstRecentProject, protocolTextShown, report, run,
        waitFor} from "./harness.js";

run(async () => {
  await openFirstRecentProject();
  const values = [];
  const watch = setInterval(() => {
    const value = byId("publish-progress").value;
    if (values[values.length - 1] !== value) values.push(value);
  }, 50);
  await click("publish-local");
  const timeLeft = await waitFor("the time left", () => byId("publish-time-left").textContent);
  const running = {timeLeft, percentWhileRunning: byId("publish-progress").value};
  await report(running);
  // Moves between two of the application's reports, which come at least 3 s apart.
  const reports = () => [...byId("messages").children]
      .filter((li) => li.textContent.startsWith("setPublishProgress")).length;
  const before = byId("publish-progress").value;
  const reportsBefore = reports();
  await waitFor("the bar to move on", () => byId("publish-progress").value > before);
  const movedBetweenReports = reports() === reportsBefore;
  clearInterval(watch);
  values.push(byId("publish-progress").value);
  await click("publish-cancel");
  await waitFor("the publish to stop",
                () => byId("publish-state").textContent === "Publishing cancelled.");
  return {movedBetweenReports, barValues: values.length, values: values.map((v) => v.toFixed(1)).join(" "), progressAfter: byId("publish-progress").value,
          percentAfter: byId("publish-percent").textContent,
          timeLeftAfter: byId("publish-time-left").textContent,
          resultHidden: byId("publish-result").hidden,
          publishEnabled: !byId("publish-local").disabled, leaks: protocolTextShown()};
});
