# SPDX-License-Identifier: MIT
# Buildroot external tree of libmaildparse: its one package.
include $(sort $(wildcard $(BR2_EXTERNAL_MAILDPARSE_PATH)/package/*/*.mk))
