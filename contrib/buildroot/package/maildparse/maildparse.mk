# SPDX-License-Identifier: MIT
# Buildroot package of libmaildparse, built from this source tree.
################################################################################
#
# maildparse
#
################################################################################

MAILDPARSE_SITE = $(BR2_EXTERNAL_MAILDPARSE_PATH)/../..
MAILDPARSE_VERSION = $(shell cat $(MAILDPARSE_SITE)/VERSION)
MAILDPARSE_SITE_METHOD = local
MAILDPARSE_LICENSE = MIT
MAILDPARSE_LICENSE_FILES = LICENSE
MAILDPARSE_INSTALL_STAGING = YES
MAILDPARSE_DEPENDENCIES = $(call qstrip,$(BR2_PACKAGE_MAILDPARSE_PLATFORM_PACKAGE))

# The utility libraries, a CMake list.
MAILDPARSE_CONF_OPTS += \
	-DMAILDPARSE_PLATFORM_LIBS="$(subst $(space),;,$(call qstrip,$(BR2_PACKAGE_MAILDPARSE_PLATFORM_LIBS)))"

ifeq ($(BR2_PACKAGE_MAILDPARSE_COMMAND),y)
MAILDPARSE_CONF_OPTS += -DMAILDPARSE_TOOL=ON
MAILDPARSE_TARGET_COMPONENTS += command
else
MAILDPARSE_CONF_OPTS += -DMAILDPARSE_TOOL=OFF
endif

ifeq ($(BR2_PACKAGE_MAILDPARSE_PLATFORM_CHECK),y)
MAILDPARSE_CONF_OPTS += -DMAILDPARSE_PLATFORM_CHECK=ON
MAILDPARSE_TARGET_COMPONENTS += check
else
MAILDPARSE_CONF_OPTS += -DMAILDPARSE_PLATFORM_CHECK=OFF
endif

# The image gets what it runs: the library and the chosen programs, not the
# header, the packages for consumers, the manuals or the schema.
define MAILDPARSE_INSTALL_TARGET_CMDS
	$(foreach component,runtime $(MAILDPARSE_TARGET_COMPONENTS),\
		$(TARGET_MAKE_ENV) DESTDIR=$(TARGET_DIR) $(BR2_CMAKE) --install $(MAILDPARSE_BUILDDIR) \
			--component $(component)$(sep))
endef

$(eval $(cmake-package))
