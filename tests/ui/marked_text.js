// The page's reading of texts that may carry markup, as a unit: each row's text is turned
// into nodes and compared, as HTML, with what a person should get. Only the application's
// own few tags become elements, a link only to a web address; everything else stays text, and
// no row runs anything. Reports the rows that came out otherwise.
import {run} from "./harness.js";
import {markedText} from "../../ui/MainUI/core.js";

const link = (address) => 'href="' + address + '" target="_blank" rel="noopener noreferrer"';

// [name, text, the nodes as HTML]
const rows = [
  ["the_application_warning",
   '<small>Captured badly. <a href="https://help.tenarec.invalid/en/a.html#fps">' +
       "Learn more.</a></small>",
   "<small>Captured badly. <a " + link("https://help.tenarec.invalid/en/a.html#fps") +
       ">Learn more.</a></small>"],
  ["bold_italic_and_line_breaks", "<b>one</b><br>two<br/><i>three</i>",
   "<b>one</b><br>two<br><i>three</i>"],
  ["plain_text_with_markup_characters", "A&B <c> 5 < 6 & 7 > 2",
   "A&amp;B &lt;c&gt; 5 &lt; 6 &amp; 7 &gt; 2"],
  ["a_script", "<script>window.marked = 1</script>",
   "&lt;script&gt;window.marked = 1&lt;/script&gt;"],
  ["a_picture_with_a_handler", '<img src="x" onerror="window.marked = 2">',
   '&lt;img src="x" onerror="window.marked = 2"&gt;'],
  ["a_known_tag_with_a_handler", '<b onclick="window.marked = 3">x</b>',
   '&lt;b onclick="window.marked = 3"&gt;x&lt;/b&gt;'],
  ["a_script_link", '<a href="javascript:window.marked = 4">x</a>',
   '&lt;a href="javascript:window.marked = 4"&gt;x&lt;/a&gt;'],
  ["a_link_without_an_address", "<a>x</a>", "&lt;a&gt;x&lt;/a&gt;"],
  ["an_address_on_another_tag", '<small href="https://a.invalid/">x</small>',
   '&lt;small href="https://a.invalid/"&gt;x&lt;/small&gt;'],
  ["a_closing_tag_of_nothing_open", "x</small>y", "x&lt;/small&gt;y"],
  ["crossed_tags", "<b>1<i>2</b>3</i>", "<b>1<i>2&lt;/b&gt;3</i></b>"],
  ["an_unclosed_tag", "<small>to the end", "<small>to the end</small>"],
];

run(async () => {
  const wrong = [];
  for (const [name, text, html] of rows) {
    const box = document.createElement("div");
    box.append(markedText(text));
    document.body.append(box);
    if (box.innerHTML !== html) wrong.push(name + ": " + box.innerHTML);
    box.remove();
  }
  return {rows: rows.length, wrong: wrong.join(" | "), ran: String(window.marked ?? "nothing")};
});
