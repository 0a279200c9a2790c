// Answers the application's start-up offer of an interrupted recording with "Open".
import {byId, run, waitFor, whenAnswered} from "./harness.js";

run(async () => {
  const offer = await waitFor("the offer", () => byId("interrupted-recording"));
  const opened = whenAnswered("OnOpenProject");
  const text = offer.querySelector("p").textContent;
  offer.querySelector("button.confirm").click();
  await opened;
  return {offer: text};
});
