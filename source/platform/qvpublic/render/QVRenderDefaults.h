// Named render values shared by the compositing model, its neighbours and the OpenGL
// library. Each source file that includes this header holds its own read-only copy, built
// when its library loads, in the order below.
#pragma once

#include "QVColor4f.h"
#include "QVTexture2D.h"
#include "QVTextureCoord2D.h"
#include "QVTransform.h"
#include "QVVector3f.h"

const QVColor4f kWhiteColor(1.0f, 1.0f, 1.0f, 1.0f);
const QVColor4f kBlackColor(0.0f, 0.0f, 0.0f, 1.0f);
const QVColor4f kTransparentColor(0.0f, 0.0f, 0.0f, 0.0f);
const QVVector3f kZeroVector(0.0f, 0.0f, 0.0f);
const QVVector3f kUnitScale(1.0f, 1.0f, 1.0f);
const QVVector3f kYAxis(0.0f, 1.0f, 0.0f);
const QVTransform kDefaultTransform;
const QVTexture2D kDefaultTexture2D;  // the empty texture
const QVTextureCoord2D kDefaultTextureCoord2D(0.0, 0.0, 1.0, 1.0);  // the whole texture
