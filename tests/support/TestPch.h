#pragma once
#include "shell/ui/UiPch.h"
#include <gtest/gtest.h>
