# SPDX-License-Identifier: BSD-3-Clause
# A product's sources, header folders and flags from its parts (sources.mk: NAME_PARTS names the
# lists PART_SOURCES and PART_INCLUDES it is made of): make's functions for the Makefile and the
# package's src/Makefile, which include this file after sources.mk (make dist copies both beside
# that one). $(1) is a list of parts, in the order they are compiled and linked.
sources_of  = $(foreach part,$(1),$($(part)_SOURCES))
# (each folder once, where it first comes)
includes_of = $(call each_once,$(foreach part,$(1),$($(part)_INCLUDES)))
each_once   = $(if $(1),$(firstword $(1)) $(call each_once,$(filter-out $(firstword $(1)),$(1))))
# $(2) for a product with the engine among its parts (the flags of the engine's headers' libraries,
# its threads), nothing for the others
on_engine   = $(if $(filter ENGINE,$(1)),$(2))
# the parts the engine's library holds, and those a product that links it compiles itself
in_library     = $(filter $(ENGINE_LIBRARY_PARTS),$(1))
beside_library = $(filter-out $(ENGINE_LIBRARY_PARTS),$(1))
