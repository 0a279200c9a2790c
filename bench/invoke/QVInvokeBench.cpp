// The invoke protocol's costs, each beside a reference measured in the same run:
//  - "xml": writing and parsing setCameraDevices (3 cameras of 12 capabilities),
//    setResourceString (a 64 KB string table as one string) and a 1,000-entry timeline,
//    against pugixml alone building, printing and parsing the same documents;
//  - "invoke": 10,000 POST /invoke round trips from a cpp-httplib client to the web movie,
//    each run by the receiver on the user-interface thread (target: median under 2 ms), and
//    10,000 calls of the application delivered on /events;
//  - "frames": /stage/frame long-polled at 1280x720 while a stage window presents frames as
//    the preview does (a clear and SwapBuffers per frame on llvmpipe, standing in for the
//    renderer): frames delivered per second (target: 25 or more) and the preview's own rate
//    with and without the page (target: lowered by 10 % or less).
#include "QVAnimationTesting.h"
#include "QVGQFunctionArgumentList.h"
#include "QVGQInvokeText.h"
#include "QVSWFPlayer.h"

#include "OpenGLTestSupport.h"
#include "QVBenchLoop.h"

#include "QVWGLOpenGL.h"
#include "QVWin32Testing.h"
#include "QVWin32User.h"
#include "wingdi.h"

#include <httplib.h>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Takes its own copy, so sorting leaves the caller's order alone. With an even count it returns
// the upper of the two middle values: 10,000 round trips give sorted index 5000. An empty list
// gives 0 instead of reading past the end.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// Microseconds per call of `work`, the median of 5 runs of `count` calls.
double MicrosPerCall(int count, const std::function<void()>& work) {
  // Each run yields the mean over its `count` calls, and the median of the five means keeps one
  // disturbed run out of the figure.
  std::vector<double> runs;
  for (int run = 0; run < 5; ++run) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) work();
    runs.push_back(Seconds(Clock::now() - start) * 1e6 / count);
  }
  return Median(runs);
}

// Builds an array as an associative array keyed by the decimal index, so three values get the ids
// "0", "1" and "2".
QVVariant List(std::vector<QVVariant> values) {
  QVVariant::AssocArray members;
  for (size_t i = 0; i < values.size(); ++i) {
    QVString id;
    id.AppendNumber(static_cast<int32_t>(i));
    members[id] = values[i];
  }
  return QVVariant(members);
}

// The sizes repeat every four capabilities, from 320x180 at k = 0 to 1280x720 at k = 3. The camera
// names hold &, < and >, so writing them includes the cost of escaping.
QVVariant CameraDevices() {
  std::vector<QVVariant> cameras;
  for (int c = 0; c < 3; ++c) {
    std::vector<QVVariant> capabilities;
    for (int k = 0; k < 12; ++k) {
      capabilities.push_back(QVVariant(QVVariant::AssocArray{
          {"width", QVVariant(320 * (k % 4 + 1))}, {"height", QVVariant(180 * (k % 4 + 1))},
          {"frameRate", QVVariant(29.97)}}));
    }
    cameras.push_back(QVVariant(QVVariant::AssocArray{
        {"name", QVVariant("USB Camera & Mic <" + std::to_string(c) + ">")},
        {"capabilities", List(capabilities)}}));
  }
  return List(cameras);
}

// The value is itself an XML document carried as one string, so its markup has to be escaped a
// second time inside the invoke: the pugixml side turns "&amp;" into "&amp;amp;". The loop stops
// at the first entry that reaches 65,536 bytes, so the result is slightly longer than that.
QVVariant ResourceStrings() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<strings>\n";
  for (int i = 0; xml.size() < 64 * 1024; ++i) {
    xml += "  <string id=\"key" + std::to_string(i) + "\">Text &amp; more &lt;" +
           std::to_string(i) + "&gt;</string>\n";
  }
  return QVVariant(xml + "</strings>\n");
}

QVVariant Timeline() {
  std::vector<QVVariant> entries;
  for (int i = 0; i < 1000; ++i) {
    entries.push_back(QVVariant(QVVariant::AssocArray{{"startTimeMS", QVVariant(i * 1000)},
                                                       {"durationMS", QVVariant(500)}}));
  }
  return List(entries);
}

// The same document through pugixml alone: nodes appended, then printed unformatted.
void AppendValue(pugi::xml_node parent, const QVVariant& value) {
  // The payloads hold just numbers, strings and associative arrays. The default branch treats
  // whatever is neither number nor string as an associative array, so a payload with another type
  // needs a case of its own here.
  switch (value.Type()) {
    case QVVariant::kQVVT_Number:
      parent.append_child("number").text().set(value.GetDouble());
      return;
    case QVVariant::kQVVT_String:
      parent.append_child("string").text().set(value.GetString().GetUTF8String().c_str());
      return;
    default: {
      pugi::xml_node array = parent.append_child("object");
      for (const auto& [name, member] : value.GetAssocArray()) {
        pugi::xml_node property = array.append_child("property");
        // pugixml copies the text into the document, so the temporary UTF-8 string may die at the
        // end of the statement.
        property.append_attribute("id") = name.GetUTF8String().c_str();
        AppendValue(property, member);
      }
    }
  }
}

// pugixml hands over its output in chunks, so write appends and does not replace.
struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
};

// Builds the document anew for each call, so a timing of this function covers creating the nodes,
// printing them and freeing the tree. The value becomes the single child of the arguments element.
std::string PugiWrite(const char* name, const QVVariant& value) {
  pugi::xml_document document;
  pugi::xml_node invoke = document.append_child("invoke");
  invoke.append_attribute("name") = name;
  invoke.append_attribute("returntype") = "void";
  AppendValue(invoke.append_child("arguments"), value);
  StringWriter writer;
  // Raw format leaves out indentation and line breaks, and the second flag leaves out the XML
  // declaration, so no time goes into either.
  document.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
  return writer.text;
}

void XMLFigures() {
  const std::vector<std::pair<const char*, QVVariant>> payloads = {
      {"setCameraDevices", CameraDevices()},
      {"setResourceString", ResourceStrings()},
      {"setProjectTimeline", Timeline()}};
  for (const auto& [name, value] : payloads) {
    const QVString text = QVGQWriteInvoke(name, {value});
    const std::string utf8 = text.GetUTF8String();
    // Payloads over 50,000 bytes run 50 times instead of 200 to keep the benchmark short; the
    // string table, at more than 64 KB, is one of them.
    const int count = utf8.size() > 50000 ? 50 : 200;
    // Made before the timing, so that copying the payload into an argument list is not charged to
    // the writer.
    const std::vector<QVVariant> arguments = {value};
    const double write = MicrosPerCall(count, [&] { QVGQWriteInvoke(name, arguments); });
    const double parse = MicrosPerCall(count, [&] { QVGQFunctionArgumentList list(text); });
    const double pugiWrite = MicrosPerCall(count, [&] { PugiWrite(name, value); });
    const std::string pugiText = PugiWrite(name, value);
    // pugixml parses the text it printed itself. Its figure covers building and freeing the node
    // tree; number texts are not converted to doubles.
    const double pugiParse = MicrosPerCall(count, [&] {
      pugi::xml_document document;
      document.load_buffer(pugiText.data(), pugiText.size());
    });
    std::printf("xml %-18s %7zu bytes  write %8.1f us (pugixml %8.1f)  parse %8.1f us (pugixml %8.1f)\n",
                name, utf8.size(), write, pugiWrite, parse, pugiParse);
  }
}

// Gives the same short reply to every call without looking at the arguments, so the round trips
// measure the protocol and the thread change, not application work.
class Receiver : public IQVExtInterfaceCallable {
 public:
  bool Call(const QVGQFunctionArgumentList&, QVString& reply) override {
    reply = QVString("<string>success</string>");
    return true;
  }
};

void InvokeFigures(QVSWFPlayer& player, const QVAnimationWebAddress& address) {
  const httplib::Headers own = {{"X-Tenarec-Token", address.token}};
  const std::string body =
      QVGQWriteInvoke("OnSeek", {List({QVVariant(12345)})}).GetUTF8String();
  std::vector<double> roundTrips;
  // Call runs on the user-interface thread, so the blocking posts are made inside WhileLooping and
  // not directly here, where waiting for the answer would hold up the thread that has to produce
  // it.
  qvbench::WhileLooping([&] {
    // Keep-alive is not switched on for this client, unlike the one in FrameFigures, so a round
    // trip includes opening a connection.
    httplib::Client client("127.0.0.1", address.port);
    for (int i = 0; i < 10000; ++i) {
      const auto start = Clock::now();
      const auto response = client.Post("/invoke", own, body, "application/xml");
      roundTrips.push_back(Seconds(Clock::now() - start) * 1000.0);
      // One failed call ends the whole process, since a median over a mixture of answers and
      // errors would mean nothing.
      if (!response || response->status != 200) {
        std::fprintf(stderr, "invoke failed\n");
        std::exit(1);
      }
    }
  });
  // With 10,000 samples the p99 index is 10000 * 99 / 100 = 9900, which leaves 99 slower samples
  // above it.
  std::vector<double> sorted = roundTrips;
  std::sort(sorted.begin(), sorted.end());
  std::printf("invoke round trip  10000 calls  median %.3f ms  p99 %.3f ms  (target: median < 2 ms)\n",
              Median(roundTrips), sorted[sorted.size() * 99 / 100]);

  // Events: the page connects, then the application makes 10,000 calls in batches the page
  // keeps up with.
  const QVString call = QVGQWriteInvoke("setPlayhead", {QVVariant(12345)});
  // Written by the reader thread and polled by this one, hence atomic.
  std::atomic<size_t> received{0};
  // The same call is sent each time, so a byte count divided by the event size gives the number of
  // complete events. With a call of 100 bytes an event takes 108, and 250 bytes received count as
  // 2.
  const size_t eventBytes = call.GetUTF8String().size() + 8;  // "data: " ... "\n\n"
  std::thread reader([&] {
    httplib::Client client("127.0.0.1", address.port);
    client.set_read_timeout(60, 0);
    size_t bytes = 0;
    // The stream has no end of its own: returning false from the callback cancels the request and
    // lets the reader thread finish. The limit is 10,001 because the call that opens the test is
    // counted too.
    client.Get("/events", own, [&](const char*, size_t length) {
      bytes += length;
      received = bytes / eventBytes;
      return received < 10001;
    });
  });
  // This extra call shows that the page is connected. The clock starts after its arrival, so
  // connection time stays out of the rate.
  player.CallGlintscriptFunction(call);
  while (received < 1) std::this_thread::sleep_for(std::chrono::microseconds(100));
  const auto start = Clock::now();
  for (int batch = 0; batch < 10; ++batch) {
    for (int i = 0; i < 1000; ++i) player.CallGlintscriptFunction(call);
    // Holds the sender back until fewer than 2,000 calls are outstanding. After batch 2, 3,001
    // calls are sent and the loop waits for 1,002 received. The 2000 stands on the left because
    // the sizes are unsigned: subtracting it on the right would wrap in batch 0, where no wait is
    // needed.
    while (received + 2000 < static_cast<size_t>(2 + batch * 1000 + 1000)) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  while (received < 10001) std::this_thread::sleep_for(std::chrono::microseconds(100));
  const double seconds = Seconds(Clock::now() - start);
  reader.join();
  std::printf("events             10000 calls  %.0f calls/s delivered in order\n", 10000 / seconds);
}

void FrameFigures(QVSWFPlayer& player, const QVAnimationWebAddress& address) {
  constexpr int kWidth = 1280;
  constexpr int kHeight = 720;
  constexpr double kSeconds = 3.0;
  // Nothing here registers the window class, so it has to exist already, and the player's stage
  // has to be there as the parent.
  const HWND window = CreateWindowExW(0, u"QVSWFPlayerStage", u"", WS_CHILD, 0, 0, kWidth,
                                      kHeight, player.GetStage(), nullptr, nullptr, nullptr);
  HDC dc = GetDC(window);
  // WGL needs the pixel format set on the device context before a context can be created for it.
  SetPixelFormat(dc, qvtest::DoubleBufferedWindowFormat(dc), nullptr);
  HGLRC context = wglCreateContext(dc);
  // The context is current on this thread alone, so both preview measurements have to run here and
  // the page gets the other thread.
  wglMakeCurrent(dc, context);
  // Frames per second of the preview stand-in for kSeconds.
  auto preview = [&] {
    int frames = 0;
    const auto start = Clock::now();
    while (Seconds(Clock::now() - start) < kSeconds) {
      // The red value changes from one frame to the next, so consecutive pictures differ.
      glClearColor((frames % 255) / 255.0f, 0.5f, 0.25f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      SwapBuffers(dc);
      ++frames;
    }
    // Divides by the time really elapsed, because the last frame may end after kSeconds.
    return frames / Seconds(Clock::now() - start);
  };
  // The baseline has to be taken before the page thread exists, or the polling would already slow
  // it.
  const double alone = preview();
  std::atomic<bool> stop{false};
  std::atomic<int> delivered{0};
  std::thread page([&] {
    httplib::Client client("127.0.0.1", address.port);
    client.set_keep_alive(true);
    const httplib::Headers own = {{"X-Tenarec-Token", address.token}};
    std::string after = "0";
    while (!stop) {
      const auto response = client.Get(("/stage/frame?after=" + after).c_str(), own);
      if (response && response->status == 200) {
        // The number of the frame just received goes into the next request, which asks for
        // something newer. Answers are counted, not frame numbers, so frames the page skipped do
        // not raise the figure. After a failed request the same number is asked for again.
        after = response->get_header_value("X-Frame-Number");
        ++delivered;
      }
    }
  });
  // Gives the page time to connect and start polling; frames delivered in this time are taken off
  // through `before`.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int before = delivered;
  const double withPage = preview();
  const int frames = delivered - before;
  // The page looks at the flag between requests, so join also waits for the poll in progress to
  // return.
  stop = true;
  page.join();
  // The context is released from the thread before it is deleted, and the device context goes back
  // before its window is destroyed.
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(context);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  // The loss is relative to the preview alone: 200 fps alone and 190 with the page make 5 %.
  std::printf("frames 1280x720    %.1f frames/s delivered as JPEG (target >= 25); preview %.1f fps "
              "alone, %.1f with the page (%.1f %% lower; target <= 10 %%)\n",
              frames / kSeconds, alone, withPage, 100.0 * (alone - withPage) / alone);
}

}  // namespace

int main() {
  // Line buffering shows each figure as soon as it is ready, even when the output goes to a pipe
  // or file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const auto resources = std::filesystem::temp_directory_path() / "qvinvokebench";
  std::filesystem::create_directories(resources / "ui" / "MainUI");
  // The temporary stream closes at the end of the statement, so the stub page is complete on disk
  // before the player starts.
  std::ofstream(resources / "ui" / "MainUI" / "index.html") << "<!doctype html>";
  setenv("TENAREC_RESOURCES_DIR", resources.c_str(), 1);
  // The /bin/true command does nothing and reports success, so no real browser opens and adds load
  // during the measurements.
  QVWin32SetLauncherForTesting("xdg-open", "/bin/true");

  XMLFigures();

  const HWND main = qvbench::MainWindow(u"QVInvokeBenchMain", 1280, 720);
  {
    // The enclosing block destroys the player before Terminate is called below.
    QVSWFPlayer player(QVRect(0, 0, 1280, 720), main, 0, 1, true);
    Receiver receiver;
    player.LoadPYXComponent(QVFile("/opt/bench/swf_components/MainUI"));
    player.RegisterForEICall(&receiver);
    // Handles the messages already queued by creating and loading the player before the address is
    // read.
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    const QVAnimationWebAddress address = QVAnimationWebAddressForTesting();
    // Port 0 means that no server is listening, so there is nothing to measure.
    if (address.port == 0) {
      std::fprintf(stderr, "the web movie did not start\n");
      return 1;
    }
    InvokeFigures(player, address);
    FrameFigures(player, address);
  }
  QVSWFPlayer::Terminate();
  std::filesystem::remove_all(resources);
  return 0;
}
