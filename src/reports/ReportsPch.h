#pragma once
// Precompiled header of the report engine: the widget-free libraries' headers and the XML
// library every part of the engine reads.
#include "core/Pch.h"
#include <pugixml.hpp>
