#!/bin/sh
# One scene, every cover of jobs.csv, split over the tasks of a Slurm job
# array. Submit it from the folder that holds scene.preset, jobs.csv and the
# pictures jobs.csv names (the tasks share it, over a network file system):
#
#     sbatch quillon-covers.sbatch
#
# Task K of N renders the rows whose position in jobs.csv, counted from 0,
# leaves K when divided by N. Nothing else is shared between the tasks: no
# coordinator, no locks. A task that was preempted or failed is simply run
# again (sbatch --array=K quillon-covers.sbatch); --skip-existing leaves out
# what it finished before. Each task writes its own summary.
#
#SBATCH --job-name=quillon-covers
#SBATCH --array=0-3
#SBATCH --cpus-per-task=4
#SBATCH --mem=2G
#SBATCH --time=02:00:00

# The array's own numbering, whatever index it starts from.
shard=$((SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN))
exec quillon-render scene.preset --batch jobs.csv --shard "$shard/$SLURM_ARRAY_TASK_COUNT" --skip-existing \
    -o 'renders/{name}.png' --summary "renders/summary-$shard.json"
