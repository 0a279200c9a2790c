// Publishes the first recent project and shares it to Vimeo through the share dialog
// (driven by share_vimeo_dialog.js in the dialog's own page).
import {run} from "./harness.js";
import {shareThroughDialog} from "./share_common.js";

run(() => shareThroughDialog("1"));
