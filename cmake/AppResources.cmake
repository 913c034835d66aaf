# Copies every file of `source_dir` into the app folder `destination`, each by
# a rule of its own whose output depends on its source, and has `target`
# depend on the copies: an edited resource, or a new file in `source_dir`,
# reaches the app folder on the next build.
function(add_app_resources target source_dir destination)
    file(GLOB resources LIST_DIRECTORIES false CONFIGURE_DEPENDS ${source_dir}/*)
    set(copies)
    foreach(resource IN LISTS resources)
        get_filename_component(name ${resource} NAME)
        add_custom_command(OUTPUT ${destination}/${name}
            COMMAND ${CMAKE_COMMAND} -E copy ${resource} ${destination}/${name}
            DEPENDS ${resource}
            COMMENT "Copying ${name} into the app folder"
            VERBATIM)
        list(APPEND copies ${destination}/${name})
    endforeach()
    add_custom_target(${target}Resources DEPENDS ${copies})
    add_dependencies(${target} ${target}Resources)
endfunction()
