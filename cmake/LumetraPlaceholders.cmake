# The maker's addresses are build settings (the top-level CMakeLists.txt). Their defaults are
# placeholders under names reserved for examples and tests, which no one receives mail at or
# serves pages from; a build that still has them says so once, naming what to set.

# Whether a host name is one of the reserved ones: the .example, .test, .invalid and
# .localhost domains and example.com, example.net, example.org.
function(lumetra_is_placeholder_host host out)
  string(TOLOWER "${host}" host)
  string(REGEX REPLACE "\\.$" "" host "${host}")
  if(host MATCHES "(^|\\.)(example|test|invalid|localhost)$"
     OR host MATCHES "(^|\\.)example\\.(com|net|org)$" OR host STREQUAL "")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The host an e-mail address or a URL names ("name@host", "https://host/path").
function(lumetra_host_of address out)
  if(address MATCHES "^[A-Za-z][A-Za-z0-9+.-]*://([^/:?#@]*@)?([^/:?#]*)")
    set(${out} "${CMAKE_MATCH_2}" PARENT_SCOPE)
  elseif(address MATCHES "@([^@]*)$")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "${address}" PARENT_SCOPE)
  endif()
endfunction()

# Warns once when any of the given settings (names of variables) holds a placeholder address.
function(lumetra_warn_of_placeholders)
  set(placeholders "")
  foreach(setting IN LISTS ARGN)
    lumetra_host_of("${${setting}}" host)
    lumetra_is_placeholder_host("${host}" placeholder)
    if(placeholder)
      string(APPEND placeholders "\n  ${setting}=${${setting}}")
    endif()
  endforeach()
  if(placeholders)
    message(WARNING "Built with placeholder addresses of the maker, which nobody answers:"
                    "${placeholders}\n"
                    "They show in the About window and in the package (maintainer, home page, "
                    "AppStream screenshots): set them for a package that is given to users, "
                    "for example -DLUMETRA_MAKER_SITE=host.name")
  endif()
endfunction()
