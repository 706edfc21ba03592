copy: server_router.sh
sh: sh server_router.sh
