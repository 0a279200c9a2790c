// Writes the seed corpora of the fuzz targets into <folder>/<target>/: small valid files
// made by the project's own writers, plus the damaged inputs the unit tests use.
#include "FuzzContext.h"
#include "FuzzHome.h"
#include "FuzzMedia.h"
#include "FuzzProject.h"
#include "../tests/support/WavBytes.h"

#include "tenareccore/cloud/model/QVTNCloudDataXMLReaderWriter.h"
#include "tenareccore/model/preferences/QVTNPrefSaver.h"
#include "tenareccore/project/QVTNProjectSaver.h"

#include "QVMediaDecoder.h"

#include "QVGQFunctionArgumentList.h"
#include "QVGQInvokeText.h"

#include "QVAudioClip.h"
#include "QVAudioController.h"
#include "QVWAVExporter.h"
#include "QVImageExporter.h"
#include "QVMP4Decoder.h"
#include "QVRDMP4SideData.h"
#include "QVRDMP4SideDataWriter.h"

#include "IQVStream.h"
#include "QVFile.h"
#include "QVIntRect.h"
#include "QVPath.h"
#include "QVPoint.h"
#include "QVStreamUtil.h"
#include "QVString.h"
#include "QVStringDictionary.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <stb/stb_image_write.h>

namespace {

using Seeds = std::vector<std::pair<std::string, std::string>>;  // file name, bytes

// Root of the corpora. main sets it from the command line before the first writer runs, and
// WriteSeeds is where it is read, so a writer called earlier would put its folders under "/".
std::string g_out;

// Adds files to one target's folder. The folder may already exist and is not emptied, so a target
// can be filled by several calls, from different writers too; xml_parser gets files from the
// project and the preferences writer. Within a target the names must differ, or a later seed takes
// the place of an earlier one.
void WriteSeeds(const std::string& target, const Seeds& seeds) {
  const std::string folder = g_out + "/" + target;
  std::filesystem::create_directories(folder);
  for (const auto& [name, bytes] : seeds) qvfuzz::WriteBytes(folder + "/" + name, bytes);
}

// Goes through WriteSeeds with the whole file in memory, so one source file can serve several
// targets under different names. The source must be complete on disk before the call.
void CopySeed(const std::string& target, const std::string& name, const std::string& from) {
  WriteSeeds(target, {{name, qvfuzz::ReadBytes(from)}});
}

// Each damaged file holds one kind of fault beside otherwise plain lines, so a mutation starts
// close to a single refusal. 4294967296 is 2^32, one more than a 32-bit unsigned value can hold,
// and the byte order mark stands directly before the first key.
void WriteSettingsSeeds() {
  // The settings file has no writer of its own: the installation's file is a few typed lines.
  WriteSeeds("settings_ini",
             {{"typed_values.ini",
               "; settings\nPRESENTATION_FPS = 10\nLOG=true\nKEYFRAME_GAP_IN_FRAMES=-5\n"
               "OPENGL_NPOT=on\n[other]\nPRESENTATION_FPS=3\n"},
              {"byte_order_mark.ini", "\xEF\xBB\xBFPRESENTATION_FPS=7\n"},
              {"not_a_number.ini", "LOG=true\nPRESENTATION_FPS=ten\n"},
              {"out_of_range.ini", "PRESENTATION_FPS=4294967296\nLOG=2\n"},
              {"negative_unsigned.ini", "PRESENTATION_FPS=-1\n"},
              {"no_equals_sign.ini", "PRESENTATION_FPS\n# comment=1\n"}});
}

// Both forms are written from one dictionary, so the binary and the text seed carry the same
// entries. The second value brings in a two-byte and a four-byte UTF-8 character and a line break,
// which a line-based text form has to represent somehow.
void WriteDictionarySeeds() {
  QVStringDictionary dictionary;
  dictionary.RegisterKeyValue("kKey", "text");
  dictionary.RegisterKeyValue("kOther", "caf\xC3\xA9 \xF0\x9F\x98\x80\nsecond line");
  const std::string folder = qvfuzz::WorkFolder();
  // Each pass yields a whole pack and the same pack without its last three bytes. The file names
  // depend on the form, so the second pass does not overwrite the seeds of the first.
  for (const bool binary : {true, false}) {
    const std::string path = folder + (binary ? "/pack.zdct" : "/pack.txt");
    if (!dictionary.WriteToFile(QVPath(path), binary)) qvfuzz::Fail("cannot write " + path);
    const std::string bytes = qvfuzz::ReadBytes(path);
    WriteSeeds("string_dictionary", {{binary ? "binary.zdct" : "text.txt", bytes},
                                     {binary ? "binary_cut.zdct" : "text_cut.txt",
                                      bytes.substr(0, bytes.size() - 3)}});
  }
  WriteSeeds("string_dictionary", {{"not_a_dictionary", "not a dictionary"}});
}

// Fills the context with one recording clip of 0 to 4000 ms and one trim, so that the saved
// manifests have entries and not just empty lists.
void WriteProjectSeeds() {
  QVTNContext& context = qvfuzz::ProjectContext();
  QVTNClipEntry clip;
  clip.videoTimeFromMS = 0;
  clip.videoTimeToMS = 4000;
  clip.m_clipType = kClipTypeRecording;
  clip.recordingNumber = 1;
  context.GetClipsManager().GetEntries().push_back(clip);
  auto trims = std::make_unique<QVTNTrimEntrySet>();
  trims->insert(QVTNTrimEntry(500, 700));
  // Ownership of the set moves to the trims manager here; trims is null afterwards and must not be
  // used again.
  context.GetTrimsManager().SetEntries(std::move(trims));
  QVTNProjectSaver(context).Save();
  const std::string project = qvfuzz::ProjectFolder();
  // The copies read what the save above left in the project folder, so they have to follow it. The
  // manifest and the presentation clips are also given to the plain XML target, which then starts
  // from real documents.
  CopySeed("project_manifest", "saved.xml", project + "/tnmanifest.xml");
  CopySeed("media_manifest", "presentation.xml", project + "/presentation_video.xml");
  CopySeed("media_manifest", "presenter.xml", project + "/presenter_video.xml");
  CopySeed("xml_parser", "project.xml", project + "/tnmanifest.xml");
  CopySeed("xml_parser", "clips.xml", project + "/presentation_video.xml");

  // Apart from the first, which closes its tags in the wrong order, these are well-formed XML.
  // They get past the parser and reach the checks on attribute counts, on text where an entry
  // belongs, and on a source path that climbs out of the folder with "..".
  WriteSeeds("project_manifest",
             {{"unparsable.xml", "<lecture_data><trims></lecture_data>"},
              {"trim_with_three_attributes.xml",
               "<lecture_data><trims><trim_entry durationMS='1' startTimeMS='2' x='3'/></trims>"
               "</lecture_data>"},
              {"trigger_with_two_attributes.xml",
               "<lecture_data><triggers><trigger name='a' time='1'/></triggers></lecture_data>"},
              {"text_as_an_entry.xml", "<lecture_data><trims>text</trims></lecture_data>"},
              {"source_naming_another_file.xml",
               "<lecture_data presentationVideoSource='../../.config/autostart/x.desktop'/>"},
              {"root_name_is_not_checked.xml", "<project/>"}});
  // All four are well-formed, so what is tried here is the reading of clips: a type or name that
  // is absent or unexpected, and bare text where clip elements belong.
  WriteSeeds("media_manifest",
             {{"unknown_type.xml",
               "<clips><clip userData='kClipTypeBrandBegin'/><clip userData='kClipTypeTitle' "
               "name='a'/></clips>"},
              {"missing_type.xml", "<clips><clip name='presentation_video1'/></clips>"},
              {"recording_without_track_name.xml",
               "<clips><clip userData='kClipTypeRecording' name='student_video1'/></clips>"},
              {"text_between_clips.xml", "<clips>text</clips>"}});
  // XML allows one root element and wants tags closed in reverse order; each of these two inputs
  // breaks one of those rules.
  WriteSeeds("xml_parser", {{"second_root.xml", "<a/><b/>"},
                            {"unclosed.xml", "<lecture_data><trims></lecture_data>"}});
}

// The path is asked from the context and not spelled out, so the copies follow the preferences
// file wherever the context keeps it. The saver must run first, as both copies read its result.
// The last seed is a file of zero bytes.
void WritePreferencesSeeds() {
  QVTNContext& context = qvfuzz::ProjectContext();
  QVTNPrefSaver(context).Save();
  const std::string path = context.GetPrefFile().GetPathString().GetUTF8String();
  CopySeed("preferences", "saved.xml", path);
  CopySeed("xml_parser", "preferences.xml", path);
  WriteSeeds("preferences", {{"not_xml.xml", "not xml"}, {"empty.xml", ""}});
}

// A store of each kind of record, written by the store writer, and damaged ones.
void WriteCloudStoreSeeds() {
  // This folder has two uses: the store is written into it, and the requests below name it as
  // their project folder. It is created first so that it exists for both.
  const std::string folder = qvfuzz::WorkFolder() + "/cloud-seed";
  std::filesystem::create_directories(folder);
  QVTNCloudJob job;
  job.m_id = "J1";
  // The same number as the publish request's m_requestId below, so the stored job and its request
  // form a matching pair. The speech request gets 5 and has no job, which gives the store a
  // request still without one.
  job.m_jobRequestId = 4;
  job.m_status = kCloudJobStatusInProgress;
  job.m_jobType = kCloudJobTypePublish;
  job.m_result = "ok";
  QVTNCloudJobRequest publish;
  publish.m_projectGuid = "guid-a";
  publish.m_projectFolder = QVFile(QVString(folder.c_str()));
  publish.m_jobType = kCloudJobTypePublish;
  publish.m_requestId = 4;
  publish.m_publishData.m_videoTitle = "Talk";
  publish.m_publishData.m_youtubeRefresh = "refresh";
  // A copy, so this request shares the project, the folder and even the publish data of the first;
  // only the type, the id and the language set it apart. The id has to change, or two requests
  // would carry the same one.
  QVTNCloudJobRequest stt = publish;
  stt.m_jobType = kCloudJobTypeSTT;
  stt.m_requestId = 5;
  stt.m_sttData.m_language = "fr_FR";
  QVTNCloudDataXMLReaderWriter(QVFile(QVString(folder.c_str())), {job}, {publish, stt}).Write();
  CopySeed("cloud_store", "written.xml", folder + "/cloud_data.xml");
  // The hand-written records leave out attributes or hold values at the edge: 4294967295 is the
  // largest 32-bit unsigned number, and the folder in that record lies outside the work folder.
  WriteSeeds("cloud_store",
             {{"unclosed.xml", "<jobs><job id=\"J1\"></jobs>"},
              {"upload_request.xml", "<jobs><jobRequest type=\"0\" requestID=\"9\"/></jobs>"},
              {"upload_job.xml", "<jobs><job id=\"J2\" type=\"0\"/></jobs>"},
              {"foreign_folder.xml",
               "<jobs><jobRequest projectGUID=\"g\" projectFolder=\"/etc\" type=\"2\" "
               "requestID=\"4294967295\" language=\"de\"/></jobs>"}});
}

// The replies mix XML, JSON and raw HTTP headers under one target. In nested.json the result and
// the job id sit one level down, with a second jobId inside a list, so a search by key alone meets
// both. The header text has an interim 100 block before the final 200 block, then a header with no
// value and one with no name.
void WriteS3ReplySeeds() {
  WriteSeeds(
      "s3_reply",
      {{"initiate.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<InitiateMultipartUploadResult "
        "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Bucket>bkt</Bucket><Key>m/g/a b.wmv"
        "</Key><UploadId>U1</UploadId></InitiateMultipartUploadResult>"},
       {"complete.xml",
        "<CompleteMultipartUploadResult><Location>https://h/bkt/k</Location><Bucket>bkt</Bucket>"
        "<Key>k</Key><ETag>\"e\"</ETag></CompleteMultipartUploadResult>"},
       {"error.xml",
        "<Error><Code>SignatureDoesNotMatch</Code><Message>The request signature we calculated "
        "does not match</Message><RequestId>R</RequestId></Error>"},
       {"publish.json", R"({"result":"success","jobId":"J1"})"},
       {"nested.json", R"({"outer":{"result":"success","jobId":"j-17"},"list":[{"jobId":"x"}]})"},
       {"not_success.json", R"({"result":"x"})"},
       {"headers.txt",
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nETag: \"e1\"\r\nContent-Length: 0\r\n"
        "x:\r\n:no name\r\n\r\n"}});
}

// Replies of each cloud reader, and damaged ones.
void WriteCloudJSONSeeds() {
  // The neighbouring literals join into one JSON text without line breaks. 1e999 is beyond the
  // range of a double, and the twenty-digit negative id is beyond 64 bits. The last seed needs its
  // explicit length of 21: 19 bytes of object, a NUL and a brace. Without the length the string
  // would end at the NUL.
  WriteSeeds("cloud_json",
             {{"handshake.json",
               R"({"result":"success","isHandshakeOkay":true,"multipartUploadHostURL":"h:9",)"
               R"("multipartUploadBucketName":"b","awsaccessKey":"A","awssecretKey":"S"})"},
              {"status.json",
               R"({"result":"success","jobs":[{"id":"a1","jobRequestId":"4","jobStatus":)"
               R"("CloudJobStatusCompleted","jobType":"CloudJobTypeSTT","progress":"100",)"
               R"("sttOutput":"1\n00:00:00,000 --> 00:00:01,000\nHi","errorMessageId":"E42"}]})"},
              {"stt.json", R"({"result":"success","data":{"jobId":"J7"}})"},
              {"nested_arrays.json", R"([[1,[{"id":"x"}]],{"result":["success"]}])"},
              {"numbers.json", R"({"progress":1e999,"jobRequestId":"-99999999999999999999"})"},
              {"unclosed.json", R"({"result":"success")"},
              {"zero_byte.json", std::string("{\"result\":\"denied\"}\0{", 21)}});
}

// Vimeo's answers as the uploader's tests get them; the first byte picks the reader (0 token
// pair, 1 upload-check range, 2 REST reply).
void WriteShareReplySeeds() {
  // The selector byte is built as a one-character string because a literal starting with a NUL
  // would convert to an empty string. The reply text follows it unchanged, so a new seed must also
  // begin with its selector.
  WriteSeeds("share_replies",
             {{"token_pair", std::string(1, '\0') +
                                 "oauth_token=RT&oauth_token_secret=RTS"
                                 "&oauth_callback_confirmed=true"},
              {"range", std::string(1, '\1') +
                            "HTTP/1.1 308 Permanent Redirect\r\nRange: bytes=0-1999\r\n\r\n"},
              {"quota", std::string(1, '\2') +
                            "<rsp stat=\"ok\"><user><upload_space free=\"100\" max=\"100\"/>"
                            "<hd_quota>1</hd_quota><sd_quota>1</sd_quota></user></rsp>"},
              {"ticket", std::string(1, '\2') +
                             "<rsp stat=\"ok\"><ticket id=\"T1\" endpoint=\"https://v/up\" "
                             "max_file_size=\"9\" video_id=\"V1\"/></rsp>"},
              {"refused", std::string(1, '\2') +
                              "<rsp stat=\"fail\"><err code=\"401\" msg=\"m\"/></rsp>"}});
}

// The malformed UTF-8 seeds each break a different rule: a sequence cut after two of three bytes,
// a slash spelled in two bytes, the surrogate U+D800, and 0x110000, the first value past U+10FFFF.
// In the cut sequence the literal is split before the letter a, which would otherwise be read as
// another hex digit of the escape.
void WriteTextSeeds() {
  // UTF-16 units covering each UTF-8 length: ASCII takes one byte, 0xE9 two, 0x65E5 three, and the
  // pair 0xD83D 0xDE00 is the single character U+1F600, which takes four. The closing 0 ends the
  // text for the constructor, which gets no length.
  const char16_t mixed[] = {u'c', u'a', u'f', 0xE9, u' ', 0x65E5, 0xD83D, 0xDE00, 0};
  WriteSeeds("utf8", {{"mixed.txt", QVString(mixed).GetUTF8String()},
                      {"truncated_sequence", "\xE6\x97" "a"},
                      {"overlong_slash", "\xC0\xAF"},
                      {"encoded_surrogate", "\xED\xA0\x80"},
                      {"beyond_unicode", "\xF4\x90\x80\x80"}});
  // The integers are the ends of their ranges. The smallest int is written as a subtraction
  // because 2147483648 does not fit an int, so its negation would have a wider type. The
  // hand-written texts add leading blanks with a sign, a trailing word, a large exponent and a
  // hexadecimal float.
  WriteSeeds("numbers",
             {{"int", QVString().AppendNumber(-2147483647 - 1).GetUTF8String()},
              {"uint64", QVString().AppendUInt64(18446744073709551615ull).GetUTF8String()},
              {"real", QVString().AppendRealNumber(1234.5678, 4).GetUTF8String()},
              {"leading_blanks_and_sign", "  +1500.00 rest"},
              {"exponent", "1e308"},
              {"hex_is_not_decimal", "0x1p3"}});
}

void WriteWAVSeeds() {
  // The exporter's own file: a short stereo clip of a falling tone.
  std::vector<int16_t> samples(2 * 300);
  // The 600 values are 300 stereo frames with the channels interleaved, so left and right take
  // alternate points of one sine curve. The peak of 6000 is well inside the 16-bit range, so the
  // cast cannot overflow.
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(6000 * std::sin(static_cast<double>(i) / 9.0));
  }
  const QVAudioClip clip(samples);
  const std::string exported = qvfuzz::WorkFolder() + "/clip.wav";
  QVAudioController controller;
  // The exporter is handed a pointer to the clip, which therefore has to outlive this call; the
  // local above does.
  if (!QVWAVExporter(controller).ExportClip(QVString(exported), &clip, 0, 0)) {
    qvfuzz::Fail("cannot write " + exported);
  }
  CopySeed("wav_header", "exported.wav", exported);
  // A recorder's file: the header first with no size, patched once the samples are in.
  const std::string recorded = qvfuzz::WorkFolder() + "/recorded.wav";
  {
    // The stream lives in its own block, so it is gone before the file is read back for the seed.
    std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamReplace(QVPath(recorded)));
    const std::string pcm(400, '\x10');
    // The order matters and the chain stops at the first failure: the header goes first to reserve
    // its place, the 400 bytes of samples follow, and only then is the size known and patched in.
    // Closing is checked as well, since a write error may show up only there.
    if (!stream || !QVWAVExporter::WriteWaveHeader(stream.get(), 22050, 1) ||
        stream->Write(pcm.data(), pcm.size()) != pcm.size() ||
        !QVWAVExporter::UpdateWaveHeader(stream.get(), pcm.size()) || !stream->Close()) {
      qvfuzz::Fail("cannot write " + recorded);
    }
  }
  CopySeed("wav_header", "recorded_mono.wav", recorded);
  // The forms the unit tests read: other sample sizes, float, extra and odd chunks, cuts.
  using qvtest::CanonicalWav;
  using qvtest::WavChunk;
  using qvtest::WavFile;
  using qvtest::WavFormat;
  // The body of a format chunk starts with a two-byte little-endian format tag, so changing byte 0
  // to 3 turns PCM into IEEE float and leaves the channels, rate and sample size alone.
  std::string floatFormat = WavFormat(2, 48000, 32);
  floatFormat[0] = 3;
  // The whole file from which the two cut seeds below are taken. One loses its last 40 bytes while
  // its size fields stay as they were; the other keeps 30 bytes and so ends inside the usual
  // 44-byte header.
  const std::string sixteen = CanonicalWav(2, 44100, 16, 64);
  // The LIST body is seven bytes long, an odd size, after which RIFF expects a padding byte. The
  // long format chunk has 18 bytes where plain PCM has 16, so the data chunk cannot be looked for
  // at a fixed offset. Putting the data before the format tries the reader's assumptions about
  // chunk order.
  WriteSeeds("wav_header",
             {{"eight_bit_mono.wav", CanonicalWav(1, 8000, 8, 40)},
              {"twenty_four_bit.wav", CanonicalWav(2, 96000, 24, 60)},
              {"float.wav", WavFile(WavChunk("fmt ", floatFormat) +
                                    WavChunk("data", std::string(64, '\0')))},
              {"list_before_format.wav",
               WavFile(WavChunk("LIST", "INFOodd") + WavChunk("fmt ", WavFormat(2, 44100, 16)) +
                       WavChunk("data", std::string(32, '\0')))},
              {"long_format_chunk.wav",
               WavFile(WavChunk("fmt ", WavFormat(1, 44100, 16) + std::string(2, '\0')) +
                       WavChunk("data", std::string(16, '\0')))},
              {"data_before_format.wav", WavFile(WavChunk("data", "ab") +
                                                 WavChunk("fmt ", WavFormat(1, 44100, 16)))},
              {"zero_rate.wav", CanonicalWav(2, 0, 16, 8)},
              {"data_claims_more.wav", sixteen.substr(0, sixteen.size() - 40)},
              {"cut_in_header.wav", sixteen.substr(0, 30)}});
}

// Records two kinds of event in turn, mouse states and control key changes, with times rising from
// 0 to 2000000 in steps of 500000.
void WriteSideDataSeeds() {
  const std::string written = qvfuzz::WorkFolder() + "/side.mousedata";
  QVRDMP4SideDataWriter writer;
  // Cursor pictures at 32 bits a pixel, sized to match the rectangles passed with them: 3 by 2
  // pixels make 24 bytes, for 5,5 to 8,7 and later 5,6 to 8,8, and 2 by 2 make 16 bytes, for 9,9
  // to 11,11. Changing a rectangle means changing its buffer too.
  const std::vector<uint8_t> arrow(3 * 2 * 4, 0x7F);
  const std::vector<uint8_t> hand(2 * 2 * 4, 0x20);
  if (!writer.Open(QVPath(written)) ||
      !writer.WriteMouseState(arrow.data(), static_cast<uint32_t>(arrow.size()), 32, 0,
                              QVIntRect(5, 5, 8, 7), QVPoint(0.5, 1.0), kQVMouseButtonNone, 0,
                              1) ||
      !writer.WriteCtrlKeyState(1, 500000) ||
      !writer.WriteMouseState(hand.data(), static_cast<uint32_t>(hand.size()), 32, 1000000,
                              QVIntRect(9, 9, 11, 11), QVPoint(1.0, 1.0), kQVMouseButtonLeft, 2,
                              1) ||
      !writer.WriteMouseState(arrow.data(), static_cast<uint32_t>(arrow.size()), 32, 1500000,
                              QVIntRect(5, 6, 8, 8), QVPoint(0.5, 1.0), kQVMouseButtonRight, 1,
                              0) ||
      !writer.WriteCtrlKeyState(0, 2000000) || !writer.Close()) {
    qvfuzz::Fail("cannot write " + written);
  }
  const std::string bytes = qvfuzz::ReadBytes(written);
  // The file starts with 12 bytes: the eight letters of the mark and a four-byte little-endian
  // version. The unknown record is inserted right after them: kind 9, length 3 in four bytes, then
  // abc, eight bytes in all. The real records follow it, so a reader that skips by length can go
  // on.
  WriteSeeds("mp4_side_data",
             {{"written.mousedata", bytes},
              {"cut_in_a_record.mousedata", bytes.substr(0, bytes.size() - 5)},
              {"unknown_kind.mousedata",
               bytes.substr(0, 12) + std::string("\x09\x03\0\0\0abc", 8) + bytes.substr(12)},
              {"other_version.mousedata", std::string("QVRDSIDE\x02\0\0\0", 12)}});
  const std::string recording = qvfuzz::WorkFolder() + "/side-recording";
  if (!qvfuzz::WriteTinyRecording(recording)) qvfuzz::Fail("cannot write " + recording);
  // The path of the side file is derived from the recording's video path by the same helper class
  // the product code offers, so the seed follows its naming.
  CopySeed("mp4_side_data", "recording.mousedata",
           QVRDMP4SideData::GetSideDataPath(QVPath(recording + "/SubRecordingVideo.mp4"))
               .GetUTF8Path());
}

// Puts the byte count in front as four little-endian bytes, so "ab" becomes 02 00 00 00 61 62.
// This lets one fuzz input carry several tables and still show where each ends.
std::string LengthPrefixed(const std::string& bytes) {
  std::string out;
  qvtest::AppendLE(out, static_cast<uint32_t>(bytes.size()), 4);
  return out + bytes;
}

void WriteDecoderCacheSeeds() {
  // The tables a real opening of a tiny video with uneven frame times leaves behind.
  const std::string video = qvfuzz::WorkFolder() + "/cache-seed.mp4";
  if (!qvfuzz::WriteTinyMP4(video, true, 0.0)) qvfuzz::Fail("cannot write " + video);
  // The decoder is a temporary: it opens the video, gives its cache folder and is destroyed at the
  // end of this statement, before any table is read. The folder name is asked for and not guessed.
  const std::string cache =
      QVMP4Decoder(IQVMediaDecoder::QVMediaDecoderMode{0},
                   QVString(qvfuzz::WorkFolder() + "/cache-seed"), QVString(video),
                   IQVMediaDecoder::kQVVideoFourCC24Bit, false)
          .GetCacheFolder()
          .GetUTF8Path();
  const std::string numbers = qvfuzz::ReadBytes(cache + "/" + QVMediaDecoder::kKeyFrameNumbersFileName);
  const std::string keyTimes =
      qvfuzz::ReadBytes(cache + "/" + QVMediaDecoder::kKeyFrameTimeStampsFileName);
  const std::string frameTimes =
      qvfuzz::ReadBytes(cache + "/" + QVMediaDecoder::kFrameTimeStampsFileName);
  const std::string tables[] = {numbers, keyTimes, frameTimes};
  for (const std::string& table : tables) {
    // Compares with the text that stands for an absent file, so that this marker is never stored
    // as if it were a table.
    if (table == "<missing>") qvfuzz::Fail("a real opening left no cache file in " + cache);
  }
  // Numbers that do not rise, a key time with no frame, a cut value, empty tables.
  std::string unsorted;
  // The values go 4, 0, 2147483648: the second falls below the first, and the third does not fit a
  // signed 32-bit integer.
  for (const uint32_t n : {4u, 0u, 0x80000000u}) qvtest::AppendLE(unsorted, n, 4);
  std::string farTime = keyTimes;
  // Eight little-endian bytes that spell the largest signed 64-bit number, 9223372036854775807, a
  // time later than any frame of the tiny video.
  farTime.append("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8);
  // An input is two length-prefixed tables, key frame numbers and key frame times, and then the
  // frame times up to the end of the input. The late key time comes with an added key number 7, so
  // both key tables still have equally many entries. The cut seed drops one byte of a four-byte
  // number and leaves five bytes of frame times, less than one eight-byte value.
  WriteSeeds("decoder_cache",
             {{"real_opening", LengthPrefixed(numbers) + LengthPrefixed(keyTimes) + frameTimes},
              {"unsorted_numbers", LengthPrefixed(unsorted) + LengthPrefixed(keyTimes) + frameTimes},
              {"key_time_past_the_end",
               LengthPrefixed(numbers + std::string("\x07\0\0\0", 4)) + LengthPrefixed(farTime) +
                   frameTimes},
              {"cut_value", LengthPrefixed(numbers.substr(0, numbers.size() - 1)) +
                                LengthPrefixed(keyTimes) + frameTimes.substr(0, 5)},
              {"empty_tables", LengthPrefixed("") + LengthPrefixed("")}});
}

// Callback for stb_image_write; context is the std::string that collects the file. It appends and
// never assigns, so output delivered in several pieces stays whole and in order.
void AppendPNG(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<size_t>(size));
}

void WriteImageSeeds() {
  // Pixmend's exporter: the BMP of a rendered snapshot, from 24- and 32-bit pixels.
  for (const bool alpha : {false, true}) {
    // Seven pixels at 3 bytes make rows of 21 bytes, not a multiple of four, so the BMP rows need
    // padding; at 4 bytes they are 28 and need none. Both cases are covered by the two passes.
    const uint32_t width = 7;
    const uint32_t height = 5;
    const uint32_t bytesPerPixel = alpha ? 4 : 3;
    std::vector<unsigned char> pixels(width * height * bytesPerPixel);
    // The product is cut to its low byte, so the pattern wraps: index 20 gives 260 and is stored
    // as 4. Neighbouring bytes differ, which keeps the picture from being one flat colour.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 13);
    QVImageDescription description;
    description.m_width = width;
    description.m_height = height;
    // The sizes must agree with the buffer: rows are packed without padding, so the total is
    // height times m_rowBytes, 105 bytes without alpha and 140 with it.
    description.m_byteSize = pixels.size();
    description.m_rowBytes = width * bytesPerPixel;
    description.m_hasAlpha = alpha;
    const std::string path = qvfuzz::WorkFolder() + (alpha ? "/snapshot32.bmp" : "/snapshot24.bmp");
    IQVImageExporter* exporter =
        IQVImageExporterFactory::GetInstance().GetExporter(IQVImageExporterFactory::kBMP);
    if (exporter == nullptr ||
        !exporter->Export(description, QVMemoryDataProvider(pixels.data(), pixels.size()),
                          QVPath(path))) {
      qvfuzz::Fail("cannot write " + path);
    }
    CopySeed("image", alpha ? "snapshot_from_32_bits.bmp" : "snapshot_from_24_bits.bmp", path);
  }
  // The PNGs the annotation and branding images are (stb_image_write, as the build's
  // annotation generator writes them): colour with alpha, colour, grey, grey with alpha.
  for (const int channels : {4, 3, 1, 2}) {
    const int width = 6;
    const int height = 4;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * channels);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 29);
    std::string png;
    // The last argument is the distance between rows in bytes; the rows are packed, so it is width
    // times channels. The function returns 0 on failure, and png then cannot be used.
    if (stbi_write_png_to_func(AppendPNG, &png, width, height, channels, pixels.data(),
                               width * channels) == 0) {
      qvfuzz::Fail("cannot encode a PNG");
    }
    WriteSeeds("image", {{"channels" + std::to_string(channels) + ".png", png}});
  }
  WriteSeeds("image", {{"not_an_image.png", "not an image"}});
}

// Each media file is written and checked before it is copied, so a failed writer is reported by
// its own message. The four seeds cover even and uneven frame times, a screen recording's video
// and a WMV.
void WriteMediaDecoderSeeds() {
  const std::string work = qvfuzz::WorkFolder();
  if (!qvfuzz::WriteTinyMP4(work + "/even.mp4", false, 0.3)) qvfuzz::Fail("cannot write an MP4");
  CopySeed("media_decoders", "with_sound.mp4", work + "/even.mp4");
  if (!qvfuzz::WriteTinyMP4(work + "/uneven.mp4", true, 0.0)) qvfuzz::Fail("cannot write an MP4");
  CopySeed("media_decoders", "uneven_times.mp4", work + "/uneven.mp4");
  if (!qvfuzz::WriteTinyRecording(work + "/recording")) qvfuzz::Fail("cannot write a recording");
  CopySeed("media_decoders", "recording.mp4", work + "/recording/SubRecordingVideo.mp4");
  if (!qvfuzz::WriteTinyWMV(work + "/camera.wmv")) qvfuzz::Fail("cannot write a WMV");
  CopySeed("media_decoders", "camera.wmv", work + "/camera.wmv");
}

}  // namespace

// A slide line has three fields between bars: seconds, title, and a colour or picture file. The
// second seed has a third bar inside its title and ends its line with CR LF; others give zero
// seconds, a picture that is not supplied, and no slides at all.
void WriteDeckSeeds() {
  WriteSeeds("deck_file",
             {{"three_slides.txt", "# a talk\n4 | Welcome | #E02010\n4 | Agenda | #10C020\n"
                                   "4.5 | Thanks |  #2040E0\n"},
              {"bar_in_title.txt", "2 | A | B | #000000\r\n"},
              {"missing_picture.txt", "1 | Picture | slide.png\n"},
              {"bad_seconds.txt", "0 | Zero | #FFFFFF\n"},
              {"comments_only.txt", "# nothing\n\n"}});
}

// A call whose values nest `levels` deep: arrays in arrays around one string.
std::string NestedCall(int levels) {
  // Opens all levels, puts in the string and closes them again; with 0 levels the string is the
  // direct argument. Loops are used so that depth costs no stack here. A level adds 43 characters,
  // so 20000 levels make about 860000 bytes.
  std::string text = "<invoke name=\"OnPlay\" returntype=\"xml\"><arguments>";
  for (int i = 0; i < levels; ++i) text += "<array><property id=\"0\">";
  text += "<string>x</string>";
  for (int i = 0; i < levels; ++i) text += "</property></array>";
  return text + "</arguments></invoke>";
}

// Calls as the writers make them (control characters in names and texts, every kind of
// value) and as deep as the limit, just past it and far past it (the web host's body limit
// allows twenty thousand levels).
void WriteInvokeSeeds() {
  // The nested arrays hold a number, a text and a fraction, and the call adds a boolean, an empty
  // value and a negative number. The markup characters and line breaks in a key and in a text make
  // the writer escape both places.
  QVVariant::AssocArray entry;
  entry["startTimeMS"] = QVVariant(5000);
  entry["name\r\n\t"] = QVVariant("A&B<c>\"d\r\n\te");
  QVVariant::AssocArray list;
  list["0"] = QVVariant(entry);
  list["1"] = QVVariant(0.25);
  // The two seeds around the limit are computed from the constant, so they stay exactly on either
  // side of it if the limit changes.
  WriteSeeds("invoke_text",
             {{"values.xml", QVGQWriteInvoke("setProjectTrimEntries",
                                             {QVVariant(list), QVVariant(true), QVVariant(),
                                              QVVariant(-3)}).GetUTF8String()},
              {"control_characters.xml",
               QVGQWriteInvoke("a\tb\r\n", {QVVariant("\r\n\t")}).GetUTF8String()},
              {"page_form.xml",
               "<invoke name=\"OnSeek\" returntype=\"xml\"><arguments><array><property id=\"0\">"
               "<number>2000</number></property></array></arguments></invoke>"},
              {"at_the_limit.xml", NestedCall(kQVGQMaxValueNesting)},
              {"past_the_limit.xml", NestedCall(kQVGQMaxValueNesting + 1)},
              {"twenty_thousand_levels.xml", NestedCall(20000)},
              {"unclosed.xml", "<invoke name=\"x\"><arguments><array><property id=\"0\">"}});
}

// A host function's arguments, one JSON value each, NUL between them.
void WriteHostArgumentSeeds() {
  // The explicit lengths 22 and 25 keep the text after the first NUL, which would otherwise end
  // the string. The literals are split after each NUL because a digit following it would join the
  // escape: \010 is one character. 2147483648 is one more than the largest 32-bit int, and the
  // text seed escapes one character as a surrogate pair.
  WriteSeeds("host_arguments",
             {{"place", std::string("true\0" "10\0" "-20\0" "640.5\0" "null", 22)},
              {"text", "\"a&b<c>\\\"d\\u00e9\\ud83d\\ude00\""},
              {"out_of_range", std::string("1e300\0" "NaN\0" "-inf\0" "2147483648", 25)},
              {"undefined", "undefined"}});
}

// Valid project folders of each shape over the same tiny media, encoded as edits: the
// manifests whole, the media's headers.
void WriteProjectFolderSeeds() {
  // The project is read back without naming a folder, so each shape must be encoded before the
  // next one is written.
  for (const auto& [name, shape] : qvfuzz::ValidProjectShapes()) {
    if (!qvfuzz::WriteTinyProject(shape)) qvfuzz::Fail(std::string("cannot write ") + name);
    WriteSeeds("project_folder", {{name, qvfuzz::EncodeProjectFolder(qvfuzz::ReadProjectFiles())}});
  }
}

int main(int argc, char** argv) {
  // The one argument is the output folder. A wrong count ends with status 2 before anything is
  // written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  g_out = argv[1];
  // The writers below use the work folder and the project context, so the home has to be set up
  // before the first of them.
  qvfuzz::SetUpHome();
  WriteSettingsSeeds();
  WriteDictionarySeeds();
  WriteProjectSeeds();
  WritePreferencesSeeds();
  WriteTextSeeds();
  WriteWAVSeeds();
  WriteSideDataSeeds();
  WriteDecoderCacheSeeds();
  WriteImageSeeds();
  WriteMediaDecoderSeeds();
  WriteDeckSeeds();
  WriteCloudStoreSeeds();
  WriteS3ReplySeeds();
  WriteCloudJSONSeeds();
  WriteShareReplySeeds();
  WriteInvokeSeeds();
  WriteHostArgumentSeeds();
  WriteProjectFolderSeeds();
  return 0;
}
