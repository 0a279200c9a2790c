import {c} from "./c.js";
export const b = () => c();
export const bToo = 1;
