# The release this source tree builds, read from the package's changelog so
# that the Debian version, the manual page's date and the AppStream release
# agree with one another and with the project version.
#   QV_DEBIAN_REVISION   "1" of "1.0.0-1"
#   QV_RELEASE_DATE      "2025-12-13", the date of the newest changelog entry
#   QV_PACKAGE_MAINTAINER  "Name <address>" of that entry
#   QV_PROJECT_LICENSE   the SPDX expression of the program's licence

set(QV_PROJECT_LICENSE "LicenseRef-proprietary")

file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog qv_changelog)
list(GET qv_changelog 0 qv_first)
if(NOT qv_first MATCHES "^quorvalen \\(([^-)]+)-([^)]+)\\)")
  message(FATAL_ERROR "packaging/changelog: the first line is not \"quorvalen (VERSION-REVISION) ...\"")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: newest entry is ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
endif()
set(QV_DEBIAN_REVISION ${CMAKE_MATCH_2})

set(qv_trailer "")
foreach(line IN LISTS qv_changelog)
  if(line MATCHES "^ -- ")
    set(qv_trailer "${line}")
    break()
  endif()
endforeach()
if(NOT qv_trailer MATCHES "^ -- (.+ <[^>]+>)  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: the first entry has no \" -- Name <address>  Day, DD Mon YYYY ...\" line")
endif()
set(QV_PACKAGE_MAINTAINER "${CMAKE_MATCH_1}")
set(qv_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND qv_months ${CMAKE_MATCH_3} qv_month)
math(EXPR qv_month "${qv_month} + 1")
if(qv_month LESS 10)
  set(qv_month "0${qv_month}")
endif()
set(qv_day ${CMAKE_MATCH_2})
string(LENGTH "${qv_day}" qv_day_length)
if(qv_day_length EQUAL 1)
  set(qv_day "0${qv_day}")
endif()
set(QV_RELEASE_DATE "${CMAKE_MATCH_4}-${qv_month}-${qv_day}")
