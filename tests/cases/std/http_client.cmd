copy: http_client.sh
copy: server_router.vesk
sh: sh http_client.sh
