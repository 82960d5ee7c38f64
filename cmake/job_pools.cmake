# A source that includes the test framework takes about half a gigabyte to compile, and a
# sanitized test binary more than that to link. A build that starts one compiler per core
# on a machine whose memory is mostly taken thrashes or has compilers killed, so Ninja's
# jobs are bounded by the memory free when the build is configured (never by more than
# the cores).
cmake_host_system_information(RESULT quorvel_free_mib QUERY AVAILABLE_PHYSICAL_MEMORY)
cmake_host_system_information(RESULT quorvel_cores QUERY NUMBER_OF_LOGICAL_CORES)
math(EXPR quorvel_compile_jobs "${quorvel_free_mib} / 600")
math(EXPR quorvel_link_jobs "${quorvel_free_mib} / 1500")
foreach(pool quorvel_compile_jobs quorvel_link_jobs)
  if(${pool} LESS 1)
    set(${pool} 1)
  elseif(${pool} GREATER quorvel_cores)
    set(${pool} ${quorvel_cores})
  endif()
endforeach()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS quorvel_compile=${quorvel_compile_jobs}
                                              quorvel_link=${quorvel_link_jobs})
set(CMAKE_JOB_POOL_COMPILE quorvel_compile)
set(CMAKE_JOB_POOL_LINK quorvel_link)
