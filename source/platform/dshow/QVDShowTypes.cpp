/*
 * Defines the layer's GUID constants and the helpers that build, copy and free media-type records.
 * A record owns its format block: CopyMediaType and the two Make functions allocate it with
 * CoTaskMemAlloc, and FreeMediaType releases it. CreateMediaType and DeleteMediaTypeRecord do the
 * same for records that are themselves on the heap. Subtypes derived from a four-character code or
 * a wave format tag go through BaseSubtype, so that equal codes give equal GUIDs wherever they are
 * made.
 */
#include "QVDShowTypes.h"

#include "QVDShowDevices.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Identifiers with the base {XXXXXXXX-0000-0010-8000-00AA00389B71}: media subtypes made from
// a four-character code or a wave format tag.
constexpr GUID BaseSubtype(uint32_t first) {
  // The code goes into Data1 and the rest is constant, so Data1 alone gives the code back;
  // MakeVideoInfoMediaType relies on that.
  return GUID{first, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

}  // namespace

// BaseSubtype is constexpr, so these constants are set before any dynamic initialiser runs and
// other source files can use them in theirs.
const GUID MEDIATYPE_Video = BaseSubtype(0x73646976);  // 'vids'
const GUID MEDIATYPE_Audio = BaseSubtype(0x73647561);  // 'auds'
const GUID MEDIASUBTYPE_PCM = BaseSubtype(0x00000001);
const GUID MEDIASUBTYPE_RGB24 = {0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID MEDIASUBTYPE_RGB32 = {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// The characters lie lowest byte first: 0x4D 'M', 0x4A 'J', 0x50 'P', 0x47 'G'.
// FourCCSubtype("MJPG") gives the same GUID.
const GUID MEDIASUBTYPE_MJPG = BaseSubtype(0x47504A4D);
const GUID MEDIASUBTYPE_YUY2 = BaseSubtype(0x32595559);
const GUID MEDIASUBTYPE_I420 = BaseSubtype(0x30323449);
const GUID WMMEDIASUBTYPE_WMV2 = BaseSubtype(0x32564D57);
const GUID WMMEDIASUBTYPE_WMAudioV8 = BaseSubtype(0x00000161);
const GUID FORMAT_VideoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
const GUID FORMAT_WaveFormatEx = {0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
const GUID CLSID_VideoInputDeviceCategory = {0x860BB310, 0x5D01, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
const GUID CLSID_AudioInputDeviceCategory = {0x33D9A762, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
const GUID AMPROPSETID_Pin = {0x9B00F101, 0x1567, 0x11D1, {0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5}};
const GUID PIN_CATEGORY_CAPTURE = {0xFB6C4281, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
const GUID PIN_CATEGORY_PREVIEW = {0xFB6C4282, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
const GUID GUID_DEVCLASS_IMAGE = {0x6BDD1FC6, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};
const GUID CLSID_SystemDeviceEnum = {0x62BE5D10, 0x60EB, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
const GUID CLSID_FilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID CLSID_WMAsfWriter = {0x7C23220E, 0x55BB, 0x11D3, {0x8B, 0x16, 0x00, 0xC0, 0x4F, 0xB6, 0xBD, 0x3D}};
const GUID CLSID_WMAsfReader = {0x187463A0, 0x5BB7, 0x11D3, {0xAC, 0xBE, 0x00, 0x80, 0xC7, 0x5E, 0x24, 0x6E}};
const GUID CLSID_MjpegDec = {0x301056D0, 0x6DFF, 0x11D2, {0x9E, 0xEB, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
const GUID CLSID_NullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
const GUID CLSID_FileWriter = {0x8596E5F0, 0x0DA5, 0x11D0, {0xBD, 0x21, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
const GUID CLSID_WavDest = {0x3C78B8E2, 0x6C4D, 0x11D1, {0xAD, 0xE2, 0x00, 0x00, 0xF8, 0x75, 0x4B, 0x99}};
// The time-stamp fixing filter is ours; its class id is fixed here.
const GUID CLSID_TNFixTs = {0x4E1A7C10, 0x2B6D, 0x4F0E, {0x9A, 0x51, 0x3C, 0x7D, 0x10, 0x62, 0xA8, 0x0F}};

// Reads exactly four characters and needs no terminator. Going from the last to the first leaves
// the first in the low byte: "YUY2" builds 0x32, 0x3259, 0x325955, 0x32595559.
GUID FourCCSubtype(const char* fourcc) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    // Without the cast a character above 0x7F could be negative where char is signed, and its sign
    // bits would overwrite the characters already shifted in.
    value = value << 8 | static_cast<uint8_t>(fourcc[i]);
  }
  return BaseSubtype(value);
}

std::string GuidToRegistryText(const GUID& g) {
  // The text takes 38 characters and a terminator, 39 bytes in all.
  char text[40];
  std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// malloc may return null for size 0. Asking for one byte instead keeps null as the sign of
// exhausted memory.
void* CoTaskMemAlloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }

void CoTaskMemFree(void* memory) { std::free(memory); }

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
  *target = *source;
  // After the plain copy the target still points at the source's format block. Clearing these
  // fields before allocating means that a failed allocation leaves a target that owns nothing, and
  // freeing it cannot free the source's block.
  target->pUnk = nullptr;
  target->pbFormat = nullptr;
  target->cbFormat = 0;
  // A size without a pointer, or a pointer without a size, becomes an empty format block.
  if (source->cbFormat > 0 && source->pbFormat != nullptr) {
    target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
    if (target->pbFormat == nullptr) {
      return E_OUTOFMEMORY;
    }
    std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    target->cbFormat = source->cbFormat;
  }
  return S_OK;
}

void FreeMediaType(AM_MEDIA_TYPE& type) {
  if (type.cbFormat != 0 || type.pbFormat != nullptr) {
    CoTaskMemFree(type.pbFormat);
  }
  // Clearing the fields makes a second call on the same record harmless to the heap: there is
  // nothing left to free.
  type.cbFormat = 0;
  type.pbFormat = nullptr;
  type.pUnk = nullptr;  // format objects are never handed out by this layer
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
  auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (type == nullptr) {
    return nullptr;
  }
  // When the copy fails the record has no format block, so releasing the record itself is enough.
  if (FAILED(CopyMediaType(type, source))) {
    CoTaskMemFree(type);
    return nullptr;
  }
  return type;
}

void DeleteMediaTypeRecord(AM_MEDIA_TYPE* type) {
  if (type == nullptr) {
    return;
  }
  FreeMediaType(*type);
  CoTaskMemFree(type);
}

// Overwrites the record without freeing a format block it may hold, so pass one that owns nothing.
// The caller releases the new block with FreeMediaType.
void MakeVideoInfoMediaType(AM_MEDIA_TYPE* type, const GUID& subtype, int width, int height,
                            int bitCount, REFERENCE_TIME frameDuration) {
  VIDEOINFOHEADER info{};
  info.rcSource = {0, 0, width, height};
  info.rcTarget = {0, 0, width, height};
  info.AvgTimePerFrame = frameDuration;
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bitCount);
  // The RGB subtypes are not built from a four-character code, so their Data1 is no compression
  // code and BI_RGB is used. For YUY2, Data1 is the code itself, 0x32595559.
  info.bmiHeader.biCompression = (subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32)
                                     ? BI_RGB
                                     : subtype.Data1;
  // Dividing last keeps 12-bit formats exact: 320 x 240 x 12 / 8 is 115200 bytes, while 12 / 8 on
  // its own would round down to 1.
  info.bmiHeader.biSizeImage = static_cast<DWORD>(width) * static_cast<DWORD>(height) *
                               static_cast<DWORD>(bitCount) / 8;
  *type = AM_MEDIA_TYPE{};
  type->majortype = MEDIATYPE_Video;
  type->subtype = subtype;
  // JPEG frames differ in length, so for them lSampleSize does not give the size of each frame.
  type->bFixedSizeSamples = subtype == MEDIASUBTYPE_MJPG ? FALSE : TRUE;
  type->lSampleSize = info.bmiHeader.biSizeImage;
  type->formattype = FORMAT_VideoInfo;
  type->cbFormat = sizeof(info);
  type->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(info)));
  std::memcpy(type->pbFormat, &info, sizeof(info));
}

void MakeWaveMediaType(AM_MEDIA_TYPE* type, const WAVEFORMATEX& format) {
  *type = AM_MEDIA_TYPE{};
  type->majortype = MEDIATYPE_Audio;
  // The tag becomes Data1, so tag 0x0161 yields a subtype equal to WMMEDIASUBTYPE_WMAudioV8.
  type->subtype = format.wFormatTag == WAVE_FORMAT_PCM ? MEDIASUBTYPE_PCM
                                                       : BaseSubtype(format.wFormatTag);
  type->bFixedSizeSamples = TRUE;
  // A sample is one block here: 4 bytes for 16-bit stereo PCM.
  type->lSampleSize = format.nBlockAlign;
  type->formattype = FORMAT_WaveFormatEx;
  // Just the 18-byte structure is stored; codec data that may follow it in the caller's memory is
  // not carried along.
  type->cbFormat = sizeof(WAVEFORMATEX);
  type->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
  std::memcpy(type->pbFormat, &format, sizeof(WAVEFORMATEX));
}
